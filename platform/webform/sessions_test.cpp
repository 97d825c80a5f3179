/*
 * Checks the session table through its public calls: the form of ids, expiry, the cap, failed
 * openings, one request at a time, and taking over a submission to an ended session. Forms that
 * count themselves show when a session's form is really destroyed, not just dropped from the map.
 * Expiry tests put the fixture's `now` in place of the table's clock and move it by hand, so no
 * test waits out a timeout. The Reopen tests use a form whose controls depend on each other.
 */
#include "platform/webform/sessions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <tuple>

namespace ormi {
namespace {

using namespace std::chrono_literals;

struct TCountedForm : TWebForm {
  explicit TCountedForm(std::atomic<int>& live) : TWebForm(10, 10), Live(live) { ++Live; }
  ~TCountedForm() override { --Live; }
  std::atomic<int>& Live;
};

// `live` and `now` are captured through the fixture, which outlives the table each test makes, so
// forms destroyed with the table can still count down.
struct TableFixture : ::testing::Test {
  std::atomic<int> live{0};
  TSessionClock::time_point now = TSessionClock::time_point{} + 1h;
};

// The lease ends on return, so the session is idle from then on and only its id is left to the
// test.
std::string OpenId(TSessionTable& t) {
  TSessionLease lease;
  EXPECT_EQ(t.Open(lease), TSessionTable::TOpenStatus::Opened);
  return lease ? lease->Id() : std::string{};
}

TEST_F(TableFixture, IdsAreUniqueFullLengthHex) {
  TSessionSettings s;
  // Above the 5000 sessions opened below, which stay in the table together; the default cap of
  // 1000 would turn most away.
  s.MaxSessions = 20000;
  TSessionTable t(s, [this](TWebSession&) { return std::make_unique<TCountedForm>(live); });
  std::set<std::string> ids;
  for (int i = 0; i < 5000; ++i) {
    const std::string id = OpenId(t);
    ASSERT_EQ(id.size(), 32u);  // 128 bits
    ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 5000u);
  // Every hex digit position takes many values: the bits are not fixed.
  for (std::size_t k = 0; k < 32; ++k) {
    std::set<char> seen;
    for (const std::string& id : ids) seen.insert(id[k]);
    // With 5000 random ids, the chance that a position misses a given digit is (15/16)^5000, which
    // is practically nothing.
    EXPECT_EQ(seen.size(), 16u) << "position " << k;
  }
}

TEST_F(TableFixture, InstanceNameTagsTheId) {
  TSessionSettings s;
  s.InstanceName = "b2";
  TSessionTable t(s, [this](TWebSession&) { return std::make_unique<TCountedForm>(live); });
  const std::string id = OpenId(t);
  EXPECT_EQ(id.substr(0, 3), "b2.");
  // Three characters of tag and dot, then 32 hex digits.
  EXPECT_EQ(id.size(), 35u);
  EXPECT_TRUE(t.Find(id));
}

TEST_F(TableFixture, IdleSessionsExpireWithTheirForms) {
  TSessionSettings s;
  s.Timeout = 10min;
  TSessionTable t(s, [this](TWebSession&) { return std::make_unique<TCountedForm>(live); });
  // Replaced before the first session opens, so that every stamp comes from the same clock.
  t.Now = [this] { return now; };
  const std::string a = OpenId(t);
  const std::string b = OpenId(t);
  // The temporary lease lasts to the end of the statement, and its end stamps the session as used
  // now.
  t.Find(a)->MarkUsed();  // submitted to: the whole timeout
  t.Find(b)->MarkUsed();
  EXPECT_EQ(live, 2);
  now += 9min;
  EXPECT_TRUE(t.Find(a));  // a used again: its idle time starts anew
  now += 2min;
  EXPECT_EQ(t.DiscardExpired(), 1u);  // b idle for 11 minutes
  EXPECT_EQ(live, 1);
  EXPECT_FALSE(t.Find(b));
  // The lookup at 9 minutes was the last use of a; the clock now stands at 22, so it has idled for
  // 13 minutes against a limit of 10.
  now += 11min;
  EXPECT_FALSE(t.Find(a));  // found expired: discarded on the spot
  EXPECT_EQ(live, 0);
  EXPECT_EQ(t.Size(), 0u);
}

TEST_F(TableFixture, ASessionNeverSubmittedToGoesAfterTheShortTimeout) {
  TSessionSettings s;
  s.Timeout = 10min;
  s.UnusedTimeout = 1min;
  TSessionTable t(s, [this](TWebSession&) { return std::make_unique<TCountedForm>(live); });
  t.Now = [this] { return now; };
  const std::string opened = OpenId(t);
  const std::string used = OpenId(t);
  t.Find(used)->MarkUsed();
  now += 61s;
  // Has neither renews the idle time nor removes an expired session, so there is still one for
  // DiscardExpired to count. 61 seconds is just past the short limit and far below the long one.
  EXPECT_FALSE(t.Has(opened));
  EXPECT_TRUE(t.Has(used));
  EXPECT_EQ(t.DiscardExpired(), 1u);
  EXPECT_EQ(live, 1);
}

TEST_F(TableFixture, ASessionInUseNeverExpires) {
  TSessionSettings s;
  s.Timeout = 1min;
  TSessionTable t(s, [this](TWebSession&) { return std::make_unique<TCountedForm>(live); });
  t.Now = [this] { return now; };
  const std::string a = OpenId(t);
  {
    TSessionLease held = t.Find(a);
    now += 5min;  // a long calculation
    EXPECT_EQ(t.DiscardExpired(), 0u);
  }
  // Idle time runs from the end of the lease, not from the lookup, so only 30 seconds count
  // although the clock has moved five and a half minutes.
  now += 30s;
  EXPECT_TRUE(t.Find(a));
}

TEST_F(TableFixture, CapTurnsNewVisitorsAwayUntilSessionsExpire) {
  TSessionSettings s;
  s.Timeout = 1min;
  s.MaxSessions = 3;
  TSessionTable t(s, [this](TWebSession&) { return std::make_unique<TCountedForm>(live); });
  t.Now = [this] { return now; };
  for (int i = 0; i < 3; ++i) OpenId(t);
  TSessionLease lease;
  EXPECT_EQ(t.Open(lease), TSessionTable::TOpenStatus::Busy);
  EXPECT_FALSE(lease);
  // Busy is decided before the factory runs, so no fourth form was made.
  EXPECT_EQ(live, 3);
  now += 2min;
  EXPECT_EQ(t.Open(lease), TSessionTable::TOpenStatus::Opened);  // the expired ones make room
  EXPECT_EQ(t.Size(), 1u);
}

TEST_F(TableFixture, AFailedFormLeavesNoSession) {
  TSessionSettings s;
  // With room for one session, a place still reserved after the failure would make the second Open
  // return Busy.
  s.MaxSessions = 1;
  bool fail = true;
  TSessionTable t(s, [&](TWebSession&) -> std::unique_ptr<TWebForm> {
    if (fail) throw std::runtime_error("no atlas");
    return std::make_unique<TCountedForm>(live);
  });
  TSessionLease lease;
  EXPECT_THROW(t.Open(lease), std::runtime_error);
  EXPECT_EQ(t.Size(), 0u);
  fail = false;
  EXPECT_EQ(t.Open(lease), TSessionTable::TOpenStatus::Opened);  // the cap was not used up
}

TEST_F(TableFixture, RequestsOfOneSessionRunOneAtATime) {
  TSessionSettings s;
  TSessionTable t(s, [this](TWebSession&) { return std::make_unique<TCountedForm>(live); });
  const std::string id = OpenId(t);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 20; ++k) {
        // Declared before the counting, so the session's lock is held until after `inside` goes
        // down again. Two requests let in together could then push the count to 2.
        TSessionLease lease = t.Find(id);
        ASSERT_TRUE(lease);
        const int n = ++inside;
        most = std::max(most.load(), n);
        std::this_thread::sleep_for(100us);
        --inside;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(most, 1);
}

// A page whose first list fills the second, as the Region list fills the
// Country list; the boxes and the field stand after them.
struct TChainedForm : TWebForm {
  // In page order: 0 is the first list, 4 the hidden field, 5 the button. The settings made by
  // index rely on the loop below listing the controls in the same order.
  TControlDescription Looks[6];
  TWebControl First, Second, Field, Box, Hidden, Go;
  int Fired = 0;
  TChainedForm() : TWebForm(10, 10) {
    Looks[0].Items = {"a", "b"};
    Looks[0].OnEvent = [this](TWebForm&) {
      // Choosing item 0 gives the second list two items, choosing item 1 gives it three.
      Second.SetItems(std::vector<std::string>(First.ItemIndex + 2, "x"));
    };
    Looks[4].Visible = false;
    Looks[5].OnEvent = [this](TWebForm&) { ++Fired; };
    TControlDescription* look = Looks;
    // The first entry spells out the tuple type; the braced ones after it are converted to that
    // type.
    for (auto [c, name, kind] : {std::tuple{&First, "first", TControlKind::List},
                                 {&Second, "second", TControlKind::List},
                                 {&Field, "field", TControlKind::Edit},
                                 {&Box, "box", TControlKind::CheckBox},
                                 {&Hidden, "hidden", TControlKind::Edit},
                                 {&Go, "go", TControlKind::Button}}) {
      look->Name = name;
      look->Kind = kind;
      c->Bind(*look++);
      AddControl(*c);
    }
  }
};

// Keeps order and repeated names, as the test that posts "box" twice needs.
TFormFields Fields(std::initializer_list<std::pair<std::string, std::string>> items) {
  TFormFields f;
  for (const auto& item : items) f.Items.push_back(item);
  return f;
}

TEST_F(TableFixture, ReopenTakesThePostedValuesInPageOrderAndFiresNothing) {
  TSessionTable t({}, [](TWebSession&) { return std::make_unique<TChainedForm>(); });
  TSessionLease lease;
  std::string wrong;
  // "second" 2 is an item only once "first" 1 has filled three.
  ASSERT_EQ(t.Reopen(lease,
                     Fields({{"__seq", "41"},
                             {"second", "2"},
                             {"first", "1"},
                             {"field", "typed"},
                             {"box", "0"},
                             {"box", "1"},
                             {"hidden", "no"},
                             {"go", "1"}}),
                     wrong),
            TSessionTable::TOpenStatus::Opened);
  // Reopen returns Opened for a refused submission too, so the lease is what proves that a session
  // was made.
  ASSERT_TRUE(lease) << wrong;
  auto& form = static_cast<TChainedForm&>(lease->Form());
  EXPECT_EQ(form.First.ItemIndex, 1);
  EXPECT_EQ(form.Second.Items().size(), 3u);
  EXPECT_EQ(form.Second.ItemIndex, 2);
  EXPECT_EQ(form.Field.Caption(), "typed");
  EXPECT_TRUE(form.Box.Checked);
  EXPECT_EQ(form.Hidden.Caption(), "") << "a hidden field is not the visitor's";
  EXPECT_EQ(form.Fired, 0) << "the button's handler waits for a click";
  EXPECT_EQ(lease->PendingAlert, ExpiredPostAlert);
  EXPECT_TRUE(form.Posted());
  EXPECT_EQ(t.Size(), 1u);
}

// The cases are an unknown name, a check box value other than 0 or 1, a list index that is no
// number, an index past the end (first 0 leaves items 0 and 1, so 2 is out), and an event naming
// an edit field.
TEST_F(TableFixture, ReopenWithAWrongFieldOpensNothing) {
  TSessionTable t({}, [this](TWebSession&) { return std::make_unique<TChainedForm>(); });
  for (const TFormFields& bad :
       {Fields({{"nosuch", "1"}}), Fields({{"box", "2"}}), Fields({{"first", "x"}}),
        Fields({{"first", "0"}, {"second", "2"}}), Fields({{"__event", "field"}})}) {
    TSessionLease lease;
    std::string wrong;
    EXPECT_EQ(t.Reopen(lease, bad, wrong), TSessionTable::TOpenStatus::Opened);
    EXPECT_FALSE(lease);
    EXPECT_FALSE(wrong.empty());
  }
  EXPECT_EQ(t.Size(), 0u);
}

}  // namespace
}  // namespace ormi
