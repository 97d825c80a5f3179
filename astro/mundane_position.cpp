#include "astro/mundane_position.h"

#include <cmath>

#include "astro/chart_trig.h"
#include "astro/coordinates.h"
#include "util/angles.h"

namespace ormi {

double MundanePositionOf(double phi, double declination, double rightAscension, double theta) {
  return MundanePositionOf(chart_trig::SinCos(phi), chart_trig::SinCos(declination), rightAscension,
                           theta);
}

double MundanePositionOf(chart_trig::TSinCos phi, chart_trig::TSinCos declination,
                         double rightAscension, double theta) {
  // Diurnal semi-arc: the hour angle of setting, cos H0 = -tan phi tan delta,
  // compared without dividing so that the poles need no special case. Beyond
  // +-1 the body never sets (180) or never rises (0).
  double num = -phi.Sin * declination.Sin;
  auto nonNegative = [](double v) { return v > 0 ? v : 0.0; };  // fmax(0, v), inline
  double den = nonNegative(phi.Cos) * nonNegative(declination.Cos);
  // In double precision: the declination carries far fewer digits.
  double dsa;
  if (num <= -den) {
    dsa = 180;
  } else if (num >= den) {
    dsa = 0;
  } else {
    dsa = std::acos(num / den) * static_cast<double>(RadToDeg);
  }
  // Hour angle, west of the upper meridian positive, in [0, 360).
  const double h = ModReal(360, static_cast<long double>(theta) - rightAscension);
  double m;
  if (h <= dsa) {
    m = dsa > 0 ? 270 - 90 * h / dsa : 180;  // upper meridian to setting
  } else if (h >= 360 - dsa) {
    m = 270 + 90 * (360 - h) / dsa;  // rising to upper meridian
  } else {
    m = 180 - 180 * (h - dsa) / (360 - 2 * dsa);  // setting, lower meridian, rising
  }
  return ModReal(360, m);
}

}  // namespace ormi
