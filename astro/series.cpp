// Evaluation of the analytical series from the compiled coefficient tables.
// Sines and cosines are taken once per fundamental argument; every term's
// e^{i phi} is a product of entries of tables of multiples that the
// addition theorem fills, so no term costs a trigonometric call.

#include <array>
#include <cassert>

#include "astro/ephemeris.h"
#include "astro/series_jup200.h"
#include "astro/series_mar200.h"
#include "astro/series_math.h"
#include "astro/series_mer200.h"
#include "astro/series_moon.h"
#include "astro/series_nep200.h"
#include "astro/series_plu200.h"
#include "astro/series_sat200.h"
#include "astro/series_sun200.h"
#include "astro/series_types.h"
#include "astro/series_ura200.h"
#include "astro/series_ven200.h"

namespace ormi {

using namespace series;

namespace {

// e^{i j phi} for j = Lo..Hi (Lo <= 0 <= Hi). Only the filled range is
// ever read, so the storage is left uninitialised until Fill.
class TMultiples {
 public:
  static constexpr int Capacity = 24;

  void Fill(const TCis& base, int lo, int hi) {
    assert(lo <= 0 && hi >= 0 && hi - lo < Capacity);
    Lo = lo;
    TCis z;
    Set(0, z);
    for (int j = 1; j <= hi; ++j) Set(j, z = z * base);
    z = TCis{};
    const TCis conj = Conj(base);
    for (int j = -1; j >= lo; --j) Set(j, z = z * conj);
  }

  TCis operator[](int j) const { return {C[j - Lo], S[j - Lo]}; }

 private:
  void Set(int j, const TCis& z) {
    C[j - Lo] = z.C;
    S[j - Lo] = z.S;
  }

  int Lo = 0;
  Real C[Capacity];
  Real S[Capacity];
};

// The scaled tables of the Moon hold FAC^|j| e^{i j phi}; negative multiples
// are the conjugates of the positive ones.
class TScaledMultiples {
 public:
  static constexpr int Capacity = 8;

  TScaledMultiples(const TCis& base, Real fac, int max) : Max(max) {
    assert(max < Capacity);
    Table[0] = TCis{};
    const TCis first{fac * base.C, fac * base.S};
    for (int j = 1; j <= max; ++j) Table[j] = Table[j - 1] * first;
  }

  TCis operator[](int j) const { return j < 0 ? Conj(Table[-j]) : Table[j]; }

 private:
  int Max;
  std::array<TCis, Capacity> Table{};
};

// The Moon's tables of multiples follow the order of its mean arguments.
static_assert(MoonMeans[0].Name == "L0" && MoonMeans[1].Name == MoonFacs[0].Arg &&
              MoonMeans[2].Name == MoonFacs[1].Arg && MoonMeans[3].Name == MoonFacs[2].Arg &&
              MoonMeans[4].Name == MoonFacs[3].Arg && MoonFacs[2].Arg == "F");

constexpr int MaxAngles = 8;
constexpr int MaxGroups = 6;

EclipticPlace Evaluate(const TPlanetSeriesData& d, Real tau) {
  assert(d.Angles.size() <= MaxAngles && d.Groups.size() <= MaxGroups);
  std::array<Real, MaxAngles> rev{};
  std::array<TCis, MaxAngles> cis{};
  for (std::size_t k = 0; k < d.Angles.size(); ++k) {
    rev[k] = RevFrac(d.Angles[k].A + d.Angles[k].B * tau);
    cis[k] = CisOf(TwoPi * rev[k]);
  }

  TMultiples own;
  own.Fill(cis[d.Own], d.OwnMin < 0 ? d.OwnMin : 0, d.OwnMax > 0 ? d.OwnMax : 0);

  // Per block: the table of the perturber's multiples and the fixed factor.
  TMultiples pert[MaxGroups];
  std::array<TCis, MaxGroups> fixed{};
  for (std::size_t g = 0; g < d.Groups.size(); ++g) {
    const TSeriesGroup& group = d.Groups[g];
    if (group.Pert >= 0) {
      pert[g].Fill(cis[group.Pert], group.PertMin < 0 ? group.PertMin : 0,
                   group.PertMax > 0 ? group.PertMax : 0);
    }
    for (int k = 0; k < group.FixedCount; ++k) {
      fixed[g] = fixed[g] * Power(cis[group.Fixed[k].Angle], group.Fixed[k].Multiple);
    }
  }

  Real dl = 0, dr = 0, db = 0;
  TCis uv;
  for (const TSeriesTerm& t : d.Terms) {
    if (t.IT == 0) {
      uv = own[t.I1] * fixed[t.Group];
      if (d.Groups[t.Group].Pert >= 0) uv = uv * pert[t.Group][t.I];
    } else {
      uv.C *= tau;
      uv.S *= tau;
    }
    dl += t.DLC * uv.C + t.DLS * uv.S;
    dr += t.DRC * uv.C + t.DRS * uv.S;
    db += t.DBC * uv.C + t.DBS * uv.S;
  }
  for (const TLongPeriodTerm& t : d.LongTerms) {
    dl += t.C * Sin(TwoPi * (t.A + t.B * tau));
  }
  dl += d.Poly[0] + (d.Poly[1] + d.Poly[2] * tau) * tau;

  EclipticPlace p;
  p.Lon = static_cast<double>(
      360 * RevFrac(d.L0 + rev[d.Own] + ((d.LRate[0] + d.LRate[1] * tau) * tau + dl) / 1296000));
  p.Lat = static_cast<double>(d.BIsDegrees ? d.B[0] + db / 3600
                                           : (d.B[0] + (d.B[1] + d.B[2] * tau) * tau + db) / 3600);
  p.Radius = static_cast<double>(d.R[0] + (d.R[1] + d.R[2] * tau) * tau + dr * d.RScale);
  if (d.Precess1950) p = PrecessFrom1950(p, static_cast<double>(tau));
  return p;
}

Real Sine(Real a, Real b, Real tau) { return Sin(TwoPi * RevFrac(a + b * tau)); }

}  // namespace

EclipticPlace SunSeries(double tau) { return Evaluate(Sun200Series, tau); }

EclipticPlace PlanetSeries(int slot, double tau) {
  static constexpr const TPlanetSeriesData* BySlot[] = {&Mer200Series, &Ven200Series, &Mar200Series,
                                                        &Jup200Series, &Sat200Series, &Ura200Series,
                                                        &Nep200Series, &Plu200Series};
  if (slot < 2 || slot > 9) return {};
  return Evaluate(*BySlot[slot - 2], tau);
}

EclipticPlace PrecessFrom1950(const EclipticPlace& place, double tau) {
  const TPrecessConstants& c = Plu200Series.Prec;
  const Real l = place.Lon / static_cast<Real>(c.Deg), b = place.Lat / static_cast<Real>(c.Deg);
  const Real a = tau + static_cast<Real>(c.D0);
  const Real pi1 = c.Pi1 * a, bigPi = c.PPi, p = (c.P0 + c.P1 * a) * a;
  const Real cb = Cos(b), sb = Sin(b), cp = Cos(pi1), sp = Sin(pi1);
  const Real sd = Sin(bigPi - l), cd = Cos(bigPi - l);
  const Real x = cb * cd;
  const Real y = cp * cb * sd - sp * sb;
  const Real z = sp * cb * sd + cp * sb;
  Real lon = bigPi + p - std::atan(y / x);
  if (x <= 0) lon += std::numbers::pi_v<long double>;
  EclipticPlace r;
  r.Lon = static_cast<double>(360 * RevFrac(lon / TwoPi));
  r.Lat = static_cast<double>(c.Deg * std::asin(z));
  r.Radius = place.Radius;
  return r;
}

EclipticPlace MoonSeries(double tauIn) {
  const Real tau = tauIn;
  const Real arc = MoonArc, pi2 = MoonPi2;

  // Long-period corrections of the mean arguments and DGAM.
  Real dl0 = 0, dl = 0, dls = 0, df = 0;
  for (const TMoonLongPeriod& t : MoonLongPeriods) {
    const Real s = Sine(t.A, t.B, tau);
    dl0 += t.CDL0 * s;
    dl += t.CDL * s;
    dls += t.CDLS * s;
    df += t.CDF * s;
  }
  const Real dd = dl0 - dls;
  Real dgam = 0;
  for (const TMoonDgam& t : MoonDgams) dgam += t.C * Sine(t.A, t.B, tau);

  // Mean arguments L0, L, LS, F, D in radians.
  std::array<Real, 5> mean{};
  for (std::size_t k = 0; k < mean.size(); ++k) {
    const TMoonMean& m = MoonMeans[k];
    const Real lp = m.Lp == "DL0"   ? dl0
                    : m.Lp == "DL"  ? dl
                    : m.Lp == "DLS" ? dls
                    : m.Lp == "DF"  ? df
                                    : dd;
    mean[k] = pi2 * RevFrac(m.A + (m.B + m.C * tau) * tau) + lp / arc;
  }

  // Scaled multiples of L, LS, F, D (MoonMeans[1..4], MoonFacs[0..3]).
  std::array<TScaledMultiples, 4> tables{TScaledMultiples({}, 1, 0), TScaledMultiples({}, 1, 0),
                                         TScaledMultiples({}, 1, 0), TScaledMultiples({}, 1, 0)};
  for (std::size_t k = 0; k < 4; ++k) {
    const TMoonFac& f = MoonFacs[k];
    tables[k] = TScaledMultiples(CisOf(mean[k + 1]), f.F0 + f.F1 * tau + f.FG * dgam, f.Max);
  }
  const auto product = [&](int p, int q, int r, int s) {
    return tables[0][p] * tables[1][q] * tables[2][r] * tables[3][s];
  };

  Real dlam = 0, ds = 0, gam1c = 0, sinpi = MoonSinPi0, n = 0;
  for (const TMoonSolarTerm& t : MoonSolarTerms) {
    const TCis xy = product(t.P, t.Q, t.R, t.S);
    dlam += t.CL * xy.S;
    ds += t.CS * xy.S;
    gam1c += t.CG * xy.C;
    sinpi += t.CP * xy.C;
  }
  for (const TMoonNTerm& t : MoonNTerms) n += t.CN * product(t.P, t.Q, t.R, t.S).S;
  for (const TMoonPlanetTerm& t : MoonPlanetTerms) dlam += t.C * Sine(t.A, t.B, tau);

  const Real s = mean[3] + ds / arc;
  const TMoonFac& ff = MoonFacs[2];
  const Real fac = ff.F0 + ff.F1 * tau + ff.FG * dgam;
  EclipticPlace p;
  p.Lon = static_cast<double>(360 * RevFrac((mean[0] + dlam / arc) / pi2));
  p.Lat = static_cast<double>(
      (fac * (MoonBeta0[0] + MoonBeta0[1] + gam1c) * Sin(s) + MoonBeta3S * Sin(3 * s) + n) / 3600);
  sinpi *= MoonParFac;
  p.Radius = static_cast<double>(arc / sinpi);
  return p;
}

}  // namespace ormi
