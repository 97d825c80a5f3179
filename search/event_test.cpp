/*
 * Checks the event list (capacity, stable sorting by moment, independence of fetched copies) and
 * the conversion between double and the six-byte TReal48. The list tests build events with At and
 * read them back through GetEvent. The conversion tests go through ToReal48 and FromReal48, with
 * exact comparison except where rounding is expected.
 */
#include "search/event.h"

#include <gtest/gtest.h>

#include <cmath>

#include "search/real48.h"

namespace ormi {
namespace {

// The body number serves as a tag that shows where each event landed after a sort.
TSingleEvent At(double moment, int body = 0) {
  TSingleEvent e;
  e.Moment = moment;
  e.Body1 = static_cast<std::uint8_t>(body);
  return e;
}

TEST(EventsList, RefusesBeyondCapacity) {
  TSingleEventsList list;
  for (int i = 0; i < TSingleEventsList::MaxEvents; ++i) ASSERT_TRUE(list.Add(At(i)));
  EXPECT_FALSE(list.Add(At(-1)));
  EXPECT_EQ(list.GetCount(), 380000);
  // Moments equal the insertion index, so 379999 in the last place shows that the refused event
  // replaced nothing.
  EXPECT_EQ(list.GetEvent(379999).Moment, 379999);
}

TEST(EventsList, SortKeepsEqualMomentsInOrderAndPutsMissingLast) {
  TSingleEventsList list;
  list.SortByMoment();  // empty: nothing happens
  EXPECT_EQ(list.GetCount(), 0);
  list.Add(At(5, 1));
  list.SortByMoment();
  EXPECT_EQ(list.GetEvent(0).Body1, 1);

  // A, B with equal moments stay A, B; NoValue goes after every real moment.
  list.Clear();
  const std::pair<double, int> input[] = {{NoValue, 1}, {3, 2}, {-1, 3}, {3, 4},
                                          {NoValue, 5}, {2, 6}, {3, 7}};
  for (auto [m, b] : input) list.Add(At(m, b));
  list.SortByMoment();
  // Body numbers follow the order of insertion, so the three events at moment 3 must read 2, 4, 7,
  // and the two without a moment 1, 5.
  const int expected[] = {3, 6, 2, 4, 7, 1, 5};
  ASSERT_EQ(list.GetCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list.GetEvent(i).Body1, expected[i]) << i;
}

TEST(EventsList, ClearLeavesCopiesValid) {
  TSingleEventsList list;
  list.Add(At(1, 7));
  const TSingleEvent copy = list.GetEvent(0);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(copy.Body1, 7);
  EXPECT_EQ(copy.Moment, 1);
}

TEST(Real48, ByteLayout) {
  struct TCase {
    double x;
    std::array<std::uint8_t, 6> bytes;
  };
  const TCase cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {129, 0, 0, 0, 0, 0}},
      {-1.0, {129, 0, 0, 0, 0, 0x80}},
      {2.0, {130, 0, 0, 0, 0, 0}},
      {1.5, {129, 0, 0, 0, 0, 0x40}},
      {0.75, {128, 0, 0, 0, 0, 0x40}},
      {1.0 + 0x1p-39, {129, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Both directions are compared for exact equality, so each x listed must fit the format
    // without rounding.
    EXPECT_EQ(ToReal48(c.x).Bytes, c.bytes) << c.x;
    EXPECT_EQ(FromReal48(TReal48{c.bytes}), c.x) << c.x;
  }
}

TEST(Real48, RangeAndPrecision) {
  EXPECT_EQ(FromReal48(ToReal48(NoValue)), NoValue);  // compared for equality everywhere
  EXPECT_EQ(FromReal48(ToReal48(0x1p126)), 0x1p126);  // largest exponent
  EXPECT_EQ(FromReal48(ToReal48(0x1p127)), NoValue);  // too large
  EXPECT_EQ(FromReal48(ToReal48(-1e300)), NoValue);
  EXPECT_EQ(FromReal48(ToReal48(0x1p-128)), 0x1p-128);  // smallest
  EXPECT_EQ(FromReal48(ToReal48(0x1p-129)), 0.0);       // too small
  // Ties round to even; a carry out of the fraction raises the exponent.
  EXPECT_EQ(FromReal48(ToReal48(1.0 + 0x1p-40)), 1.0);
  // Just above 1 the values are 2^-39 apart, so this input lies midway between 1 + 2^-39 and 1 +
  // 2^-38 and goes to the even one, the second.
  EXPECT_EQ(FromReal48(ToReal48(1.0 + 3 * 0x1p-40)), 1.0 + 0x1p-38);
  EXPECT_EQ(FromReal48(ToReal48(2.0 - 0x1p-45)), 2.0);
  for (double x : {359.99999999, 123.456789012, -0.000123456789, 0.1}) {
    EXPECT_NEAR(FromReal48(ToReal48(x)), x, std::fabs(x) * 0x1p-40) << x;
  }
}

}  // namespace
}  // namespace ormi
