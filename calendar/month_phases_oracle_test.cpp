// The Moon's phase days and change times against Swiss Ephemeris.
#include <swephexp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "calendar/calendar_picture.h"
#include "search/uncertainty.h"
#include "util/angles.h"

namespace ormi {
namespace {

double JulianDay(TMoment t) { return 2415020.0 + t * 36525.0; }

// Moon minus Sun in degrees, from the oracle.
double OracleElongation(TMoment t) {
  double sun[6], moon[6];
  char error[256];
  swe_calc_ut(JulianDay(t), SE_SUN, SEFLG_SWIEPH, sun, error);
  swe_calc_ut(JulianDay(t), SE_MOON, SEFLG_SWIEPH, moon, error);
  return ModReal(360, moon[0] - sun[0]);
}

TEST(MonthPhasesOracle, ChangeDaysAndTimes) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  struct TCase {
    int year, month;
    const char* zone;
    int zoneSide;  // 0 east, 1 west
  };
  const TCase cases[] = {{2006, 10, "5", 1},
                         {1975, 7, "10", 0},
                         {2026, 12, "0", 0},
                         {1950, 2, "5.30", 0},
                         {2040, 8, "8", 1}};
  // The classic modes with true positions, and the fronts' defaults with
  // apparent positions, as the reference's: then the change is off by the
  // ephemerides' difference alone and must lie within its published bound.
  for (const bool defaults : {false, true}) {
    double worstDegrees = 0, worstShare = 0;
    int changes = 0;
    for (const TCase& c : cases) {
      TFormValues form;
      if (defaults) {
        form.Ephemeris = TEphemerisMode::Precise;
        form.DeltaT = TDeltaTRule::Observed;
        form.Apparent = 1;
      }
      form.CalendarYear = std::to_string(c.year);
      form.CalendarMonth = c.month - 1;
      form.CurrentZone = c.zone;
      form.CurrentZoneSide = c.zoneSide;
      const TFormReading reading = ReadForm(form, TLocalDateTime{});
      auto birth = std::make_unique<TChartRecord>();
      auto monthStart = std::make_unique<TChartRecord>();
      ComputeBaseCharts(reading, *birth, *monthStart);
      const double zone = PackedToDecimal(reading.CurrentZone);

      for (const TDayPhase& p : MonthPhaseChanges(reading, *monthStart)) {
        ++changes;
        // The change lies inside its local day, where the oracle's phase changes too.
        const TMoment t0 = DateToMoment(c.year, c.month, p.Day, 0) - zone * DayInCenturies / 24;
        EXPECT_GE(p.Change, t0);
        EXPECT_LE(p.Change, t0 + DayInCenturies);
        const int start = int(OracleElongation(t0) / 45) + 1;
        const int end = int(OracleElongation(t0 + DayInCenturies) / 45) + 1;
        EXPECT_EQ(p.Start, start) << c.year << "-" << c.month << "-" << p.Day;
        EXPECT_EQ(p.End, end) << c.year << "-" << c.month << "-" << p.Day;
        // At the change the elongation is on a multiple of 45 degrees.
        const double e = OracleElongation(p.Change);
        const double off = std::abs(e - 45 * std::round(e / 45));
        worstDegrees = std::max(worstDegrees, off);
        EXPECT_LT(off, 0.02) << c.year << "-" << c.month << "-" << p.Day;
        if (defaults) {
          TCalcContext context;
          ApplyCalcOptions(reading, context);
          const double seconds = off / 10 * 86400;  // at the slowest elongation rate
          const double bound = PhaseChangeUncertaintySeconds(p.Change, context);
          EXPECT_LE(seconds, bound) << c.year << "-" << c.month << "-" << p.Day;
          worstShare = std::max(worstShare, seconds / bound);
        }
      }
    }
    EXPECT_GE(changes, 5 * 7);
    std::printf("%s: largest elongation off its boundary at a change: %.5f deg (%.0f s)\n",
                defaults ? "default modes, apparent places" : "classic modes, true places",
                worstDegrees, worstDegrees / 12.19 * 86400);
    if (defaults) std::printf("  at most %.0f %% of the published bound\n", 100 * worstShare);
  }
}

}  // namespace
}  // namespace ormi
