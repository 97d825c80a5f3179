// Uranus and Neptune before 1600 from mean orbital elements and periodic
// perturbations (Meeus, Astronomical Formulae for Calculators).
// Valid as far back as -1500 to within 10 arcminutes (within 3' over
// 1000-1600), far better than the series there.

#include <cmath>

#include "astro/ephemeris.h"
#include "astro/series_math.h"
#include "util/angles.h"

namespace ormi {

namespace {

using series::Real;

// Radians per degree: multiplying by it feeds the library's trigonometry, dividing by it brings
// arcs back to degrees.
constexpr Real Deg = DegToRad;

Real Sin(Real deg) { return series::CisOfDegL(deg).S; }
Real Cos(Real deg) { return series::CisOfDegL(deg).C; }

Real Cubic(Real t, Real c0, Real c1, Real c2, Real c3) { return c0 + (c1 + (c2 + c3 * t) * t) * t; }

// Angles in degrees, the semi-axis in AU. L counts from the equinox and omega from the node, so
// the longitude of the perihelion is node + omega.
struct TElements {
  Real L, a, e, i, omega, node;
};

// Perturbations of the mean longitude (A), the auxiliary term B (B / e
// perturbs the perihelion), eccentricity, semi-axis, heliocentric longitude,
// latitude and radius.
struct TPerturbations {
  // The angular terms are in degrees, da and dr in AU; de is a pure number. B already carries a
  // factor e and must be divided by the eccentricity before use.
  Real A = 0, B = 0, de = 0, da = 0, dl = 0, db = 0, dr = 0;
};

TElements UranusElements(Real t) {
  return {Cubic(t, 244.197470L, 429.863546L, 0.0003160L, -0.00000060L),
          19.21814L,
          Cubic(t, 0.0463444L, -0.00002658L, 0.000000077L, 0),
          Cubic(t, 0.772464L, 0.0006253L, 0.0000395L, 0),
          Cubic(t, 98.071581L, 0.9857650L, -0.0010745L, -0.00000061L),
          Cubic(t, 73.477111L, 0.4986678L, 0.0013117L, 0)};
}

TElements NeptuneElements(Real t) {
  return {Cubic(t, 84.457994L, 219.885914L, 0.0003205L, -0.00000060L),
          30.10957L,
          Cubic(t, 0.00899704L, 0.00000633L, -0.000000002L, 0),
          Cubic(t, 1.779242L, -0.0095436L, -0.0000091L, 0),
          Cubic(t, 276.045975L, 0.3256394L, 0.00014095L, 0.000004113L),
          Cubic(t, 130.681389L, 1.0989350L, 0.00024987L, -0.000004718L)};
}

TPerturbations UranusPerturbations(Real t) {
  const Real nu = t / 5 + 0.1L;
  const Real P = 237.47555L + 3034.9061L * t, Q = 265.91650L + 1222.1139L * t,
             S = 243.51721L + 428.4677L * t, G = 83.76922L + 218.4901L * t;
  // H moves by only 2 * 218.4901 - 428.4677 = 8.5125 degrees per century, about 42 centuries a
  // turn, so its terms act over the whole early range like slow drifts of the elements.
  const Real W = 2 * P - 6 * Q + 3 * S, H = 2 * G - S;
  const Real zeta = S - P, eta = S - Q, theta = G - S;
  TPerturbations p;
  p.A = (0.864319L - 0.001583L * nu) * Sin(H) + (0.082222L - 0.006833L * nu) * Cos(H) +
        0.036017L * Sin(2 * H) - 0.003019L * Cos(2 * H) + 0.008122L * Sin(W);
  p.B = 0.120303L * Sin(H) + (0.019472L - 0.000947L * nu) * Cos(H) + 0.006197L * Sin(2 * H);
  // Integer coefficients in units of 1e-7: 20981 * Cos(H) changes the eccentricity by at most
  // 0.0020981.
  p.de = ((-3349 + 163 * nu) * Sin(H) + 20981 * Cos(H) + 1311 * Cos(2 * H)) * 1e-7L;
  p.da = -0.003825L * Cos(H);
  p.dl = (0.010122L - 0.000988L * nu) * Sin(S + eta) +
         (-0.038581L + 0.002031L * nu - 0.001910L * nu * nu) * Cos(S + eta) +
         (0.034964L - 0.001038L * nu + 0.000868L * nu * nu) * Cos(2 * S + eta) +
         0.005594L * Sin(S + 3 * theta) - 0.014808L * Sin(zeta) - 0.005794L * Sin(eta) +
         0.002347L * Cos(eta) + 0.009872L * Sin(theta) + 0.008803L * Sin(2 * theta) -
         0.004308L * Sin(3 * theta);
  p.db = (0.000458L * Sin(eta) - 0.000642L * Cos(eta) - 0.000517L * Cos(4 * theta)) * Sin(S) -
         (0.000347L * Sin(eta) + 0.000853L * Cos(eta) + 0.000517L * Sin(4 * eta)) * Cos(S) +
         0.000403L * (Cos(2 * theta) * Sin(2 * S) + Sin(2 * theta) * Cos(2 * S));
  p.dr = (-25948 + 4985 * Cos(zeta) - 1230 * Cos(S) + 3354 * Cos(eta) +
          (5795 * Cos(S) - 1165 * Sin(S) + 1388 * Cos(2 * S)) * Sin(eta) +
          (1351 * Cos(S) + 5702 * Sin(S) + 1388 * Sin(2 * S)) * Cos(eta) + 904 * Cos(2 * theta) +
          894 * (Cos(theta) - Cos(3 * theta))) *
         1e-6L;
  return p;
}

TPerturbations NeptunePerturbations(Real t) {
  const Real nu = t / 5 + 0.1L;
  const Real P = 237.47555L + 3034.9061L * t, Q = 265.91650L + 1222.1139L * t,
             S = 243.51721L + 428.4677L * t, G = 83.76922L + 218.4901L * t;
  const Real H = 2 * G - S;
  // Unlike in UranusPerturbations, zeta and eta are differences from G, not S, so terms cannot be
  // moved between the two functions.
  const Real zeta = G - P, eta = G - Q, theta = G - S;
  TPerturbations p;
  p.A = (-0.589833L + 0.001089L * nu) * Sin(H) + (-0.056094L + 0.004658L * nu) * Cos(H) -
        0.024286L * Sin(2 * H);
  p.B = 0.024039L * Sin(H) - 0.025303L * Cos(H) + 0.006206L * Sin(2 * H) - 0.005992L * Cos(2 * H);
  p.de = (4389 * Sin(H) + 4262 * Cos(H) + 1129 * Sin(2 * H) + 1089 * Cos(2 * H)) * 1e-7L;
  p.da = (-817 * Sin(H) + 8189 * Cos(H) + 781 * Cos(2 * H)) * 1e-6L;
  p.dl = -0.009556L * Sin(zeta) - 0.005178L * Sin(eta) + 0.002572L * Sin(2 * theta) -
         0.002972L * Cos(2 * theta) * Sin(G) - 0.002833L * Sin(2 * theta) * Cos(G);
  p.db = 0.000336L * Cos(2 * theta) * Sin(G) + 0.000364L * Sin(2 * theta) * Cos(G);
  p.dr = (-40596 + 4992 * Cos(zeta) + 2744 * Cos(eta) + 2044 * Cos(theta) + 1051 * Cos(2 * theta)) *
         1e-6L;
  return p;
}

}  // namespace

// Fixed-point iteration in degrees, starting from the mean anomaly; each step shrinks the error by
// about the eccentricity. With m = 90 and e = 0.05 it goes 90, 92.8648, 92.8612 and stops once a
// step is at most 1e-5 degrees.
double SolveKepler(double meanAnomaly, double eccentricity) {
  constexpr long double DegPerRad = 57.29577951308232L;
  const Real m = meanAnomaly, e = eccentricity;
  Real E = m;
  // e < 1 converges; the bound keeps a bad eccentricity from looping forever.
  for (int k = 0; k < 200; ++k) {
    const Real next = m + e * DegPerRad * Sin(E);
    const bool done = std::fabs(next - E) <= 1e-5L;
    E = next;
    // A NaN never satisfies the tolerance test, so a non-finite E leaves here and is returned as
    // it is.
    if (done || !std::isfinite(E)) break;
  }
  return static_cast<double>(E);
}

// Geocentric ecliptic longitude in degrees for slot 7 (Uranus) or 8 (Neptune), NoValue for other
// slots. Perturbed elements give the heliocentric place, which is then combined with the Sun's
// longitude (degrees) and radius (AU). No light time or aberration is applied here.
double EarlyOuterPlanet(int slot, double Tet, double sunLon, double sunRadius) {
  if (slot != 7 && slot != 8) return NoValue;
  const Real t = Tet;
  const TElements el = slot == 7 ? UranusElements(t) : NeptuneElements(t);
  const TPerturbations pt = slot == 7 ? UranusPerturbations(t) : NeptunePerturbations(t);

  const Real m = el.L - el.omega - el.node;
  const Real lp = el.L + pt.A;
  // The perihelion shift B / e lowers the anomaly; B = 0.12 with e = 0.0463 is already 2.6
  // degrees. The unperturbed eccentricity is the divisor.
  const Real mp = ModReal(360, m + pt.A - pt.B / el.e);
  const Real ep = el.e + pt.de;
  const Real ap = el.a + pt.da;

  const Real E = SolveKepler(static_cast<double>(mp), static_cast<double>(ep));
  // Half-angle formula, real only for ep below 1. For E above 180 it gives v a full turn lower,
  // harmless because v is used only inside sines and cosines.
  const Real v = 2 * std::atan(std::sqrt((1 + ep) / (1 - ep)) * std::tan(E * Deg / 2)) / Deg;
  const Real r = ap * (1 - ep * Cos(E)) + pt.dr;
  // lp - mp is the perturbed longitude of the perihelion, up to whole turns, so u is the angle
  // from the node to the planet.
  const Real u = lp + v - mp - el.node;

  // atan2 keeps the quadrant of u while projecting the orbit onto the ecliptic.
  const Real l = ModReal(360, el.node + std::atan2(Cos(el.i) * Sin(u), Cos(u)) / Deg + pt.dl);
  const Real b = std::asin(Sin(el.i) * Sin(u)) / Deg + pt.db;

  // Axes turned so that the Sun lies along d, with its latitude taken as zero: adding sunRadius
  // moves the origin from Sun to Earth. A planet 90 degrees ahead at 19 AU, with the Sun at 1 AU,
  // gives atan2(19, 1), about 87 degrees from the Sun.
  const Real n = r * Cos(b) * Sin(l - sunLon);
  const Real d = r * Cos(b) * Cos(l - sunLon) + sunRadius;
  return ModReal(360, sunLon + std::atan2(n, d) / Deg);
}

}  // namespace ormi
