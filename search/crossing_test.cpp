// The crossing tests and the aspect geometry on hand-made positions.
#include <gtest/gtest.h>

#include "astro/chart_record.h"
#include "search/aspects.h"
#include "search/ingress_station.h"

namespace ormi {
namespace {

constexpr double Step = 0.05;  // days
constexpr double T0 = 1.0;     // moment of sample i
constexpr double Delta = Step * DayInCenturies;

TSingleEvent AspectTemplate(int aspect, std::uint8_t chart2 = NatalChartSource) {
  TSingleEvent e;
  e.Kind = ekAspect;
  e.Visible = 1;
  e.Body1 = 1;
  e.AspectPart.Body2 = 0;
  e.AspectPart.Chart2 = chart2;
  e.AspectPart.Aspect = static_cast<std::uint8_t>(aspect);
  e.AspectPart.Harmonic = 1;
  return e;
}

TEST(AspectGeometry, WithinOrbIsStrictAndMissingValuesFail) {
  EXPECT_TRUE(AspectWithinOrb(10, 100.3, 17, 90));
  EXPECT_TRUE(AspectWithinOrb(100.3, 10, 17, 90));  // 269.7 is near 360 - 90
  EXPECT_FALSE(AspectWithinOrb(0, 107, 17, 90));    // exactly 17: outside
  EXPECT_TRUE(AspectWithinOrb(0, 106.9, 17, 90));
  EXPECT_FALSE(AspectWithinOrb(NoValue, 90, 17, 90));
  EXPECT_FALSE(AspectWithinOrb(0, NoValue, 17, 90));
  EXPECT_FALSE(AspectWithinOrb(0, 1000, 17, 1000));  // code angles are no degrees
}

TEST(AspectGeometry, FirstAspectSkipsParallelsAndTakesTheSmallestNumber) {
  // 45 and 40 degrees are both within 17 of a separation of 44.
  EXPECT_EQ(FirstAspectWithinOrb({8, 15}, 0, 44, 17), 8);
  EXPECT_EQ(FirstAspectWithinOrb({15}, 0, 44, 17), 15);
  EXPECT_EQ(FirstAspectWithinOrb({22, 23}, 0, 0, 17), 0);
  EXPECT_EQ(FirstAspectWithinOrb({}, 0, 0, 17), 0);
}

TEST(AspectGeometry, AspectPointAndDistance) {
  struct TCase {
    int k;
    double x, r, point, distance;
  };
  const TCase cases[] = {
      {1, 10, 350, 350, 20}, {5, 175, 0, 180, -5},   {3, 100.3, 10, 100, 0.3},
      {3, 275, 10, 280, -5}, {2, 0, 0, 300, 60},  // tie between 60 and 300: r - A
      {4, 359, 240, 0, -1},  {19, 0, 30, 150, -150}, {20, 0, 30, 330, 30},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(AspectPoint(c.k, c.x, c.r), c.point, 1e-12) << c.k << " " << c.x;
    EXPECT_NEAR(AspectDistance(c.k, c.x, c.r), c.distance, 1e-12) << c.k << " " << c.x;
  }
}

TEST(FindAspectTest, SquareExactHalfway) {
  // Transit Moon 10.0 -> 10.6 against the natal Sun at 100.3: the distance
  // goes +0.3 -> -0.3, so the square is exact halfway.
  TSingleEvent found;
  ASSERT_TRUE(AspectCrossing(AspectTemplate(3), 10.0, 10.6, 100.3, 100.3, T0, Step, found));
  EXPECT_EQ(found.AspectPart.Aspect, 3);
  EXPECT_NEAR(found.Moment, T0 + Delta / 2, 1e-15);
  EXPECT_EQ(found.Body1, 1);
  EXPECT_EQ(found.Visible, 1);
}

TEST(FindAspectTest, CasesWithoutAnEvent) {
  struct TCase {
    const char* what;
    int aspect;
    double x1a, x1b, x2a, x2b;
  };
  const TCase cases[] = {
      {"no sign change", 3, 10, 10.2, 100.3, 100.3},
      {"exact at the sample", 3, 10, 10.6, 100.0, 100.0},
      {"17 degrees off at the start", 1, 0, 20, 17, 17},
      {"drifts out of the window", 1, 0, 0, 16, -20},
      {"sides change for a square", 3, 0, 0, 80, 280},
      {"a missing position", 1, 0, 1, NoValue, NoValue},
  };
  for (const auto& c : cases) {
    TSingleEvent found;
    EXPECT_FALSE(
        AspectCrossing(AspectTemplate(c.aspect), c.x1a, c.x1b, c.x2a, c.x2b, T0, Step, found))
        << c.what;
  }
}

TEST(FindAspectTest, ConjunctionAcrossZeroAndOppositionIgnoreSides) {
  TSingleEvent found;
  // Moon 359.5 -> 0.7 passes the natal Sun at 0.1: reported once.
  ASSERT_TRUE(AspectCrossing(AspectTemplate(1), 359.5, 0.7, 0.1, 0.1, T0, Step, found));
  EXPECT_NEAR(found.Moment, T0 + Delta * 0.6 / 1.2, 1e-12);
  // The opposition is exact when the sides swap: no side condition.
  ASSERT_TRUE(AspectCrossing(AspectTemplate(5), 179.5, 180.5, 0, 0, T0, Step, found));
  EXPECT_NEAR(found.Moment, T0 + Delta / 2, 1e-12);
}

TEST(FindAspectTest, OtherHarmonicsMultiplyTheLongitudes) {
  // Fifth harmonic: 10.0 -> 10.2 against 28.06 becomes 50 -> 51 against
  // 140.3, a square exact at 0.3 of the step, found within the 120-degree window.
  TSingleEvent e = AspectTemplate(3);
  e.AspectPart.Harmonic = 5;
  TSingleEvent found;
  ASSERT_TRUE(AspectCrossing(e, 10.0, 10.2, 28.06, 28.06, T0, Step, found));
  EXPECT_NEAR(found.Moment, T0 + Delta * 0.3, 1e-12);
}

TEST(FindAspectTest, PositionsFromSamplesAndNatalChart) {
  TPositionSample a{}, b{};
  for (int k = 0; k < 40; ++k) a.Lon[k] = b.Lon[k] = ToReal48(NoValue);
  a.Lon[1] = ToReal48(10.0);
  b.Lon[1] = ToReal48(10.6);
  TChartRecord natal;
  natal.Lon.fill(NoValue);
  natal.Lon[0] = 100.3;
  TSingleEvent found;
  ASSERT_TRUE(FindAspect(AspectTemplate(3), {a, a, b, b}, natal, Step, T0, found));
  EXPECT_NEAR(found.Moment, T0 + Delta / 2, 1e-12);
  // The same body as a transit partner has no position in the samples.
  EXPECT_FALSE(
      FindAspect(AspectTemplate(3, TransitChartSource), {a, a, b, b}, natal, Step, T0, found));
}

TSingleEvent IngressTemplate(bool signs, bool houses) {
  TSingleEvent e;
  e.Kind = ekIngress;
  e.Body1 = 4;
  if (signs) e.IngressPart.SignSet = TPointSet::Range(1, 12);
  if (houses) e.IngressPart.HouseSet = TPointSet::Range(1, 12);
  return e;
}

// Natal cusps at 15, 45, ..., 345 degrees: house k starts at 15 + 30 (k - 1).
TChartRecord NatalWithCusps() {
  TChartRecord natal;
  natal.Lon.fill(NoValue);
  for (int k = 1; k <= 12; ++k) natal.Lon[17 + k] = 15.0 + 30 * (k - 1);
  return natal;
}

TEST(FindIngressTest, SignIngresses) {
  struct TCase {
    double p0, p1;
    int sign;
    double fraction;  // of the step
  };
  const TCase cases[] = {
      {29.9, 30.2, 2, 0.1 / 0.3},   // forward into Taurus
      {30.2, 29.9, 1, 0.2 / 0.3},   // retrograde back into Aries at its end, 30
      {359.8, 0.3, 1, 0.2 / 0.5},   // forward across 0 Aries
      {0.3, 359.8, 12, 0.3 / 0.5},  // retrograde into Pisces at 360
  };
  const TChartRecord natal = NatalWithCusps();
  for (const auto& c : cases) {
    TSingleEvent found;
    ASSERT_TRUE(IngressCrossing(IngressTemplate(true, false), c.p0, c.p1, natal, T0, Step, found))
        << c.p0;
    EXPECT_EQ(found.IngressPart.SignSet, TPointSet{c.sign}) << c.p0;
    EXPECT_TRUE(found.IngressPart.HouseSet.Empty());
    EXPECT_NEAR(found.Moment, T0 + Delta * c.fraction, 1e-12) << c.p0;
  }
}

TEST(FindIngressTest, HousesAndBoth) {
  const TChartRecord natal = NatalWithCusps();
  TSingleEvent found;
  // 14.9 -> 15.2 enters house 1 (cusp 15), no sign change.
  ASSERT_TRUE(IngressCrossing(IngressTemplate(true, true), 14.9, 15.2, natal, T0, Step, found));
  EXPECT_EQ(found.IngressPart.HouseSet, TPointSet{1});
  EXPECT_TRUE(found.IngressPart.SignSet.Empty());
  EXPECT_NEAR(found.Moment, T0 + Delta * 0.1 / 0.3, 1e-12);
  // Backwards 15.2 -> 14.9 enters house 12 at the cusp of house 1.
  ASSERT_TRUE(IngressCrossing(IngressTemplate(false, true), 15.2, 14.9, natal, T0, Step, found));
  EXPECT_EQ(found.IngressPart.HouseSet, TPointSet{12});
  EXPECT_NEAR(found.Moment, T0 + Delta * 0.2 / 0.3, 1e-12);
  // 29 -> 46 crosses 30 (sign 2) and 45 (house 2): one event, the house moment.
  ASSERT_TRUE(IngressCrossing(IngressTemplate(true, true), 29, 46, natal, T0, Step, found));
  EXPECT_EQ(found.IngressPart.SignSet, TPointSet{2});
  EXPECT_EQ(found.IngressPart.HouseSet, TPointSet{2});
  EXPECT_NEAR(found.Moment, T0 + Delta * 16 / 17, 1e-12);
  // A direction filter keeps only ingresses moving that way.
  TSingleEvent forward = IngressTemplate(true, true);
  forward.IngressPart.DirectionFilter = 1;
  EXPECT_TRUE(IngressCrossing(forward, 29.9, 30.2, natal, T0, Step, found));
  EXPECT_FALSE(IngressCrossing(forward, 30.2, 29.9, natal, T0, Step, found));
  forward.IngressPart.DirectionFilter = 2;
  EXPECT_TRUE(IngressCrossing(forward, 15.2, 14.9, natal, T0, Step, found));
  EXPECT_FALSE(IngressCrossing(forward, 14.9, 15.2, natal, T0, Step, found));
  // Nothing asked, nothing found; house ingress with missing cusps neither.
  EXPECT_FALSE(IngressCrossing(IngressTemplate(false, false), 29, 46, natal, T0, Step, found));
  TChartRecord noCusps;
  noCusps.Lon.fill(NoValue);
  EXPECT_FALSE(IngressCrossing(IngressTemplate(false, true), 14.9, 15.2, noCusps, T0, Step, found));
}

TSingleEvent StationTemplate(int stations) {
  TSingleEvent e;
  e.Kind = ekStation;
  e.Body1 = 2;
  e.StationPart.Stations.Bits[0] = static_cast<std::uint8_t>(stations);
  return e;
}

TEST(FindStationTest, TurnsAndVertex) {
  TSingleEvent found;
  // Symmetric around sample i: the vertex is at t0.
  ASSERT_TRUE(StationCrossing(StationTemplate(3), 10.0, 10.1, 10.0, T0, Step, found));
  EXPECT_EQ(found.StationPart.Stations.Bits[0], 2);  // turns retrograde
  EXPECT_NEAR(found.Moment, T0, 1e-15);
  // Turning direct across 0 Aries: va = -0.2, vb = +0.1.
  ASSERT_TRUE(StationCrossing(StationTemplate(3), 0.1, 359.9, 0.0, T0, Step, found));
  EXPECT_EQ(found.StationPart.Stations.Bits[0], 1);
  EXPECT_NEAR(found.Moment, (T0 - Delta) - Delta * (1.5 * -0.2 - 0.5 * 0.1) / (0.1 + 0.2), 1e-12);
  // Only the direct station asked: a retrograde turn is not found.
  EXPECT_FALSE(StationCrossing(StationTemplate(1), 10.0, 10.1, 10.0, T0, Step, found));
  // A step without motion makes the product 0.
  EXPECT_FALSE(StationCrossing(StationTemplate(3), 10.0, 10.0, 9.9, T0, Step, found));
  EXPECT_FALSE(StationCrossing(StationTemplate(3), 10.1, 10.0, 10.0, T0, Step, found));
  EXPECT_FALSE(StationCrossing(StationTemplate(3), 10.0, 10.1, 10.2, T0, Step, found));
}

}  // namespace
}  // namespace ormi
