#pragma once
// Degree trigonometry of the chart and house computations. The arguments
// are summed in extended precision; the functions themselves are evaluated
// in double precision, which is as exact as the doubles the record stores
// and several times cheaper than the extended functions in the hot loops
// (the Placidus search, the per-body derived values).
#include <cmath>

namespace ormi::chart_trig {

inline constexpr long double DegToRadL = 0.0174532925199433L;

inline double Sin(long double deg) { return std::sin(static_cast<double>(deg * DegToRadL)); }
inline double Cos(long double deg) { return std::cos(static_cast<double>(deg * DegToRadL)); }
inline double Tan(long double deg) { return std::tan(static_cast<double>(deg * DegToRadL)); }

}  // namespace ormi::chart_trig
