// Delta T by the observed rule: the compiled tables against their published
// file, the values against Swiss Ephemeris's Delta T, the joins between the
// pieces, and the uncertainty against what the reference does differently.
#include "util/delta_t.h"

#include <swephexp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "util/delta_t_table.h"
#include "util/moment.h"

namespace ormi {
namespace {

constexpr double SecondsPerCentury = 36525.0 * 86400;

// The numbers of the block `name: { table: [...]` of the astronomia file.
std::vector<double> PublishedBlock(const std::string& name) {
  std::ifstream in(std::string(ORMI_SOURCE_DIR) + "/data/deltat/astronomia_deltat.js");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> values;
  std::size_t at = text.find(name + ": {");
  if (at == std::string::npos) return values;
  at = text.find('[', at);
  const std::size_t end = text.find(']', at);
  for (const char* p = text.c_str() + at + 1; p < text.c_str() + end;) {
    char* next = nullptr;
    values.push_back(std::strtod(p, &next));
    p = next;
    while (p < text.c_str() + end && (*p == ',' || *p == ' ' || *p == '\n')) ++p;
  }
  return values;
}

template <std::size_t N>
void ExpectRows(const std::string& name, const std::array<double, N>& compiled) {
  const std::vector<double> published = PublishedBlock(name);
  ASSERT_EQ(published.size(), N) << name;
  for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(compiled[i], published[i]) << name << " row " << i;
}

TEST(DeltaTTable, EveryRowIsThePublishedOne) {
  ExpectRows("historic", DeltaTHalfYearly);
  ExpectRows("data", DeltaTMonthly);
  ExpectRows("prediction", DeltaTPredicted);
  // The spline's rows are checked against their file by the converter's
  // --check run (its own test); here its published check values.
  EXPECT_EQ(DeltaTSpline.front().From, -720);
  EXPECT_EQ(DeltaTSpline.back().To, 2019);
  EXPECT_EQ(DeltaTSpline[10].A0, 18.367);  // 1800.0
}

// The reference's Delta T (seconds) at decimal year y.
double Reference(double y) {
  char err[256] = {};
  return swe_deltat_ex(2451545.0 + (y - 2000) * 365.25, SEFLG_SWIEPH, err) * 86400;
}

class DeltaTOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR)); }
  static void TearDownTestSuite() { swe_close(); }
};

TEST_F(DeltaTOracle, WithinASecondSince1955AndFiveSecondsSince1800) {
  struct TRange {
    double From, To, Bound;
    double Worst = 0, WorstYear = 0;
  } ranges[] = {{1955, 2026.999, 1},
                {1800, 1955, 5},
                {1657, 1800, NoValue},
                {2027, 2100, NoValue},
                {2100, 2200, NoValue}};
  for (TRange& r : ranges) {
    for (double y = r.From; y <= r.To; y += 1.0 / 24) {
      const double d = ObservedDeltaTSeconds(y) - Reference(y);
      if (std::fabs(d) > std::fabs(r.Worst)) {
        r.Worst = d;
        r.WorstYear = y;
      }
    }
    std::printf("Delta T %.0f-%.0f: largest difference from the reference %+.2f s (%.2f)\n", r.From,
                r.To, r.Worst, r.WorstYear);
    if (r.Bound != NoValue) {
      EXPECT_LT(std::fabs(r.Worst), r.Bound) << r.From << "-" << r.To;
    }
  }
  // A few values for the accuracy page, both rules beside the reference.
  for (double y : {1800.0, 1850.0, 1900.0, 1950.0, 1980.0, 2000.0, 2010.0, 2020.0, 2025.0, 2026.0,
                   2030.0, 2050.0, 2100.0, 2200.0}) {
    const TMoment t = (y - 1900) / 100;
    std::printf(
        "  %.0f: observed rule %7.2f s +- %6.2f, classic %7.2f s +- %6.2f, reference %7.2f s\n", y,
        ObservedDeltaTSeconds(y), DeltaTUncertaintySeconds(t, TDeltaTRule::Observed),
        DeltaT(t) * SecondsPerCentury, DeltaTUncertaintySeconds(t, TDeltaTRule::Classic),
        Reference(y));
  }
}

// The bound covers the reference's value wherever the two rest on the same
// record or on different forecasts.
TEST_F(DeltaTOracle, TheUncertaintyCoversTheReference) {
  for (double y = -1500; y <= 3500; y += 0.25) {
    const TMoment t = (y - 1900) / 100;
    for (TDeltaTRule rule : {TDeltaTRule::Observed, TDeltaTRule::Classic}) {
      const double ours = DeltaT(t, rule) * SecondsPerCentury;
      ASSERT_LE(std::fabs(ours - Reference(y)), DeltaTUncertaintySeconds(t, rule) + 0.05)
          << y << (rule == TDeltaTRule::Classic ? " classic" : " observed");
    }
  }
}

TEST(DeltaT, ThePiecesJoinWithoutAJump) {
  // The joins and the tables' own steps: no change between neighbouring
  // moments a day apart beyond what the rate allows (at most 2.5 s a year
  // within 1600-2200, the Espenak-Meeus rate by 2150), nor a kink.
  double worstStep = 0, worstYear = 0;
  for (double y = 1600; y < 2200; y += 1.0 / 365.25) {
    const double step =
        std::fabs(ObservedDeltaTSeconds(y + 1.0 / 365.25) - ObservedDeltaTSeconds(y));
    if (step > worstStep) {
      worstStep = step;
      worstYear = y;
    }
  }
  EXPECT_LT(worstStep, 2.7 / 365.25) << worstYear;
  for (double join : {-1720.0, -720.0, 1950.0, 1955.0, 1973.0849, 2023.3288, 2100.0}) {
    const double h = 1e-4;
    const double before = ObservedDeltaTSeconds(join - h), after = ObservedDeltaTSeconds(join + h);
    EXPECT_NEAR(before, after, 1e-3 + 2e-4 * std::fabs(before)) << join;
    const double rateBefore = (before - ObservedDeltaTSeconds(join - 0.5)) / 0.5;
    const double rateAfter = (ObservedDeltaTSeconds(join + 0.5) - after) / 0.5;
    EXPECT_NEAR(rateBefore, rateAfter, 0.3 + 0.01 * std::fabs(rateBefore)) << join;
  }
}

TEST(DeltaT, TheClassicRuleIsUnchanged) {
  for (double t = -35; t < 16; t += 0.0137) {
    EXPECT_EQ(DeltaT(t, TDeltaTRule::Classic), DeltaT(t));
    EXPECT_EQ(ToEphemerisTime(t, TDeltaTRule::Classic),
              static_cast<double>(static_cast<long double>(t) + DeltaT(t)));
  }
}

TEST(DeltaT, AnyMomentGivesANumber) {
  EXPECT_TRUE(std::isnan(ObservedDeltaTSeconds(std::nan(""))));
  EXPECT_TRUE(std::isnan(DeltaTUncertaintySeconds(std::nan(""), TDeltaTRule::Observed)));
  for (double t : {-1e300, -1e10, -35.0, 16.0, 1e10, 1e300}) {
    EXPECT_FALSE(std::isnan(DeltaT(t, TDeltaTRule::Observed))) << t;
    EXPECT_FALSE(std::isnan(DeltaTUncertaintySeconds(t, TDeltaTRule::Observed))) << t;
  }
  // 2000.0 lies in the monthly table: 63.83 s, observed.
  EXPECT_NEAR(ObservedDeltaTSeconds(2000), 63.83, 0.01);
  EXPECT_EQ(ObservedDeltaTSource(2000), TDeltaTSource::Observation);
  EXPECT_EQ(ObservedDeltaTSource(2026), TDeltaTSource::Prediction);
  EXPECT_EQ(ObservedDeltaTSource(2100), TDeltaTSource::Model);
  EXPECT_DOUBLE_EQ(DeltaTUncertaintySeconds(0.8, TDeltaTRule::Observed), 0.1);  // 1980
}

}  // namespace
}  // namespace ormi
