#include "util/delta_t.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "util/delta_t_table.h"

namespace ormi {

namespace {

static_assert(DeltaTHalfYearly.size() == 656 && DeltaTMonthly.size() == 604 &&
                  DeltaTPredicted.size() == 41 && DeltaTSpline.size() == 58,
              "the published tables' row counts");

constexpr double HalfYear = 0.5, QuarterYear = 0.25;

// The long-term parabola (Stephenson, Morrison and Hohenkerk 2016).
double LongTermParabola(double y) {
  const double u = (y - 1825) / 100;
  return -320 + 32.5 * u * u;
}
double LongTermParabolaRate(double y) { return 0.65 * (y - 1825) / 100; }

// The Espenak-Meeus polynomials from 2005 on ("Five Millennium Canon of
// Solar Eclipses", NASA TP-2006-214141, and its Delta T page).
double EspenakMeeus(double y) {
  if (y < 2050) {
    const double t = y - 2000;
    return 62.92 + 0.32217 * t + 0.005589 * t * t;
  }
  const double u = (y - 1820) / 100;
  if (y < 2150) return -20 + 32 * u * u - 0.5628 * (2150 - y);
  return -20 + 32 * u * u;
}
double EspenakMeeusRate(double y) {
  if (y < 2050) return 0.32217 + 2 * 0.005589 * (y - 2000);
  const double u = (y - 1820) / 100;
  return 0.64 * u + (y < 2150 ? 0.5628 : 0);
}

// The cubic of value and rate v0, r0 at x0 and v1, r1 at x1, at x.
double Hermite(double x, double x0, double v0, double r0, double x1, double v1, double r1) {
  const double h = x1 - x0, s = (x - x0) / h;
  const double s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * v0 + (s3 - 2 * s2 + s) * h * r0 + (3 * s2 - 2 * s3) * v1 +
         (s3 - s2) * h * r1;
}

// The spline's cubic holding y (the first and last rows extended), and its rate.
const TDeltaTSplineRow& SplineRowOf(double y) {
  auto row = std::upper_bound(DeltaTSpline.begin(), DeltaTSpline.end(), y,
                              [](double v, const TDeltaTSplineRow& r) { return v < r.To; });
  return row == DeltaTSpline.end() ? DeltaTSpline.back() : *row;
}
double Spline(double y) {
  const TDeltaTSplineRow& r = SplineRowOf(y);
  const double x = (y - r.From) / (r.To - r.From);
  return r.A0 + x * (r.A1 + x * (r.A2 + x * r.A3));
}
double SplineRate(double y) {
  const TDeltaTSplineRow& r = SplineRowOf(y);
  const double x = (y - r.From) / (r.To - r.From);
  return (r.A1 + x * (2 * r.A2 + x * 3 * r.A3)) / (r.To - r.From);
}

// Linear interpolation in a table of equal steps (held at its ends).
template <std::size_t N>
double Equal(const std::array<double, N>& table, double first, double step, double y) {
  const double x = std::clamp((y - first) / step, 0.0, double(N - 1));
  const std::size_t i = std::min(static_cast<std::size_t>(x), N - 2);
  return table[i] + (table[i + 1] - table[i]) * (x - double(i));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The decimal year of the first day of the k-th month of the monthly table.
double MonthStart(std::size_t k) {
  const int months = DeltaTMonthlyFirstMonth - 1 + static_cast<int>(k);
  const int year = DeltaTMonthlyFirstYear + months / 12, month = months % 12 + 1;
  static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int day = before[month - 1] + (month > 2 && IsLeap(year) ? 1 : 0);
  return year + day / (IsLeap(year) ? 366.0 : 365.0);
}

// The table's month starts, computed once.
const std::array<double, DeltaTMonthly.size()>& MonthStarts() {
  static const auto starts = [] {
    std::array<double, DeltaTMonthly.size()> s{};
    for (std::size_t k = 0; k < s.size(); ++k) s[k] = MonthStart(k);
    return s;
  }();
  return starts;
}

double Monthly(double y) {
  const auto& starts = MonthStarts();
  const std::size_t hi = static_cast<std::size_t>(
      std::clamp<std::ptrdiff_t>(std::upper_bound(starts.begin(), starts.end(), y) - starts.begin(),
                                 1, std::ptrdiff_t(starts.size() - 1)));
  const std::size_t lo = hi - 1;
  return DeltaTMonthly[lo] +
         (DeltaTMonthly[hi] - DeltaTMonthly[lo]) * (y - starts[lo]) / (starts[hi] - starts[lo]);
}

double HalfYearly(double y) { return Equal(DeltaTHalfYearly, DeltaTHalfYearlyFirst, HalfYear, y); }

// The pieces' boundaries.
constexpr double ParabolaEnd = -1720, SplineStart = -720;
constexpr double BlendStart = 1950, TableStart = 1955;
const double MonthlyStart = MonthStart(0);
const double LastObserved = MonthStart(DeltaTMonthly.size() - 1);
constexpr double PredictedLast =
    DeltaTPredictedFirst + QuarterYear * double(DeltaTPredicted.size() - 1);
constexpr double LongTermJoin = 2100;

// The published predictions shifted to continue the last observation.
double Predicted(double y) {
  const double shift = DeltaTMonthly.back() -
                       Equal(DeltaTPredicted, DeltaTPredictedFirst, QuarterYear, LastObserved);
  return Equal(DeltaTPredicted, DeltaTPredictedFirst, QuarterYear, y) + shift;
}
// The observed rate over the last year, seconds a year.
double LastObservedRate() {
  constexpr std::size_t n = DeltaTMonthly.size();
  return DeltaTMonthly[n - 1] - DeltaTMonthly[n - 13];
}

}  // namespace

double DecimalYear(TMoment t) { return 1900 + 100 * t; }

TDeltaTSource ObservedDeltaTSource(double y) {
  if (y >= TableStart && y <= LastObserved) return TDeltaTSource::Observation;
  if (y > LastObserved && y <= PredictedLast) return TDeltaTSource::Prediction;
  return TDeltaTSource::Model;
}

double ObservedDeltaTSeconds(double y) {
  if (std::isnan(y)) return y;
  if (y < ParabolaEnd) return LongTermParabola(y);
  if (y < SplineStart) {
    return Hermite(y, ParabolaEnd, LongTermParabola(ParabolaEnd), LongTermParabolaRate(ParabolaEnd),
                   SplineStart, Spline(SplineStart), SplineRate(SplineStart));
  }
  if (y < BlendStart) return Spline(y);
  if (y < TableStart) {
    // A smooth step from the spline to the table, equal in value and rate
    // to each at its end.
    const double s = (y - BlendStart) / (TableStart - BlendStart), w = s * s * (3 - 2 * s);
    return (1 - w) * Spline(y) + w * HalfYearly(y);
  }
  if (y < MonthlyStart) return HalfYearly(y);
  if (y <= LastObserved) return Monthly(y);
  if (y < LongTermJoin) {
    return Hermite(y, LastObserved, DeltaTMonthly.back(), LastObservedRate(), LongTermJoin,
                   EspenakMeeus(LongTermJoin), EspenakMeeusRate(LongTermJoin));
  }
  return EspenakMeeus(y);
}

double DeltaTUncertaintySeconds(TMoment t, TDeltaTRule rule) {
  const double y = DecimalYear(t);
  if (std::isnan(y)) return y;
  double bound = 0.1;
  if (y > LastObserved) {
    const double value = ObservedDeltaTSeconds(y);
    const double held = std::fabs(value - DeltaTMonthly.back());
    const double predicted = y <= PredictedLast ? std::fabs(value - Predicted(y)) : 0;
    bound = std::max({bound + 0.5 * (y - LastObserved), held, predicted});
  } else if (y < TableStart) {
    // The largest spread within ten years (the two curves cross and part),
    // and half a second for the table's whole seconds before 1780.
    const double from = std::max(y, DeltaTHalfYearlyFirst);
    double spread = 0;
    for (double z = std::max(from - 10, DeltaTHalfYearlyFirst);
         z <= std::min(from + 10, TableStart); z += 1)
      spread = std::max(spread, std::fabs(Spline(z) - HalfYearly(z)));
    bound = 0.5 + spread;
    if (y < DeltaTHalfYearlyFirst) {
      const double u = (y - 1820) / 100;
      bound = std::max({bound, 25.0, 3.2 * u * u});
    }
  }
  if (rule == TDeltaTRule::Classic) {
    constexpr double SecondsPerCentury = 36525.0 * 86400;
    bound += std::fabs(DeltaT(t) * SecondsPerCentury - ObservedDeltaTSeconds(y));
  }
  return bound;
}

}  // namespace ormi
