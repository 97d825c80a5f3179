// Evaluation of the analytical series from the compiled coefficient tables.
// Sines and cosines are taken once per fundamental argument; every term's
// e^{i phi} is a product of entries of tables of multiples that the
// addition theorem fills, so no term costs a trigonometric call. The sums
// run in double precision: the coefficients carry about 0.01", and a
// double's rounding is 1e-10" on the circle.

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string_view>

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

// Two doubles in one vector register: a complex number (C, S) or a pair of
// coefficients of (cos, sin).
using TPair = double __attribute__((vector_size(16)));

TPair LoadPair(const double* p) {
  TPair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// e^{i phi} with its quarter-turn rotation i e^{i phi}: a product of two
// entries then takes two multiplications and an addition of pairs.
struct TPackedCis {
  TPair Z;    // (cos, sin)
  TPair Rot;  // (-sin, cos)
};

TPackedCis Pack(const TCisD& z) { return {TPair{z.C, z.S}, TPair{-z.S, z.C}}; }

// a e^{i psi} for b = (cos psi, sin psi).
TPair Times(const TPackedCis& a, TPair b) {
  return a.Z * __builtin_shufflevector(b, b, 0, 0) + a.Rot * __builtin_shufflevector(b, b, 1, 1);
}

// z^j times factor for j = lo..hi, written from out[0].
[[gnu::always_inline]] inline void FillMultiples(TPackedCis* out, const TCisD& z, int lo, int hi,
                                                 const TCisD& factor) {
  TCisD w = factor;
  out[-lo] = Pack(w);
  for (int j = 1; j <= hi; ++j) out[j - lo] = Pack(w = w * z);
  w = factor;
  const TCisD conj = Conj(z);
  for (int j = -1; j >= lo; --j) out[j - lo] = Pack(w = w * conj);
}

// --- The planets and the Sun ---------------------------------------------

constexpr int MaxAngles = 8;
constexpr int MaxGroups = 6;
constexpr int MaxPower = 3;

// A term as the evaluation loop reads it: e^{i phi} is the product of two
// entries of one table of multiples (the own angle's, then each block's
// perturber multiples times the block's fixed factor), times tau^Power.
struct TFlatTerm {
  alignas(16) double L[2] = {}, R[2] = {}, B[2] = {};  // (DLC, DLS), (DRC, DRS), (DBC, DBS)
  std::uint16_t Own = 0, Block = 0;
  std::uint16_t Power = 0;
};

// The layout of the table of multiples: own multiples OwnLo..OwnHi first,
// then each block's Lo[g]..Hi[g] from Offset[g] (a block without a
// perturber has its fixed factor alone).
template <std::size_t N>
struct TFlatSeries {
  int OwnLo = 0, OwnHi = 0;
  std::array<int, MaxGroups> Lo{}, Hi{}, Offset{};
  int Size = 0;
  // Ordered by power of tau; the terms of power p are [Start[p], Start[p + 1]).
  std::array<TFlatTerm, N> Terms{};
  std::array<std::size_t, MaxPower + 2> Start{};
};

// Built at compile time from the published order of the terms: a term with
// IT > 0 takes the factors of the term before it, one power of tau higher.
template <const TPlanetSeriesData& D>
constexpr auto Flatten() {
  TFlatSeries<D.Terms.size()> f;
  f.OwnLo = std::min(D.OwnMin, 0);
  f.OwnHi = std::max(D.OwnMax, 0);
  int next = f.OwnHi - f.OwnLo + 1;
  for (std::size_t g = 0; g < D.Groups.size(); ++g) {
    const TSeriesGroup& group = D.Groups[g];
    f.Lo[g] = group.Pert >= 0 ? std::min(group.PertMin, 0) : 0;
    f.Hi[g] = group.Pert >= 0 ? std::max(group.PertMax, 0) : 0;
    f.Offset[g] = next;
    next += f.Hi[g] - f.Lo[g] + 1;
  }
  f.Size = next;
  std::array<TFlatTerm, D.Terms.size()> published{};
  TFlatTerm previous;
  for (std::size_t i = 0; i < D.Terms.size(); ++i) {
    const TSeriesTerm& t = D.Terms[i];
    TFlatTerm& out = published[i];
    if (t.IT == 0) {
      out.Own = static_cast<std::uint16_t>(t.I1 - f.OwnLo);
      const int pert = D.Groups[t.Group].Pert >= 0 ? t.I - f.Lo[t.Group] : 0;
      out.Block = static_cast<std::uint16_t>(f.Offset[t.Group] + pert);
    } else {
      out.Own = previous.Own;
      out.Block = previous.Block;
      out.Power = static_cast<std::uint16_t>(previous.Power + 1);
    }
    out.L[0] = t.DLC, out.L[1] = t.DLS;
    out.R[0] = t.DRC, out.R[1] = t.DRS;
    out.B[0] = t.DBC, out.B[1] = t.DBS;
    previous = out;
  }
  // Grouped by power, each group in the published order.
  std::size_t placed = 0;
  for (int power = 0; power <= MaxPower; ++power) {
    f.Start[power] = placed;
    for (const TFlatTerm& t : published) {
      if (t.Power == power) f.Terms[placed++] = t;
    }
  }
  f.Start[MaxPower + 1] = placed;
  return f;
}

template <const TPlanetSeriesData& D>
inline constexpr auto FlatOf = Flatten<D>();

// True when every term's factors lie in the table and its power is known.
template <std::size_t N>
constexpr bool IsSound(const TFlatSeries<N>& f) {
  for (const TFlatTerm& t : f.Terms) {
    if (t.Own > f.OwnHi - f.OwnLo || t.Block >= f.Size || t.Power > MaxPower) return false;
  }
  return f.Start[MaxPower + 1] == N;
}

template <const TPlanetSeriesData& D>
TEclipticPlace Evaluate(double tau) {
  constexpr auto& flat = FlatOf<D>;
  static_assert(D.Angles.size() <= MaxAngles && D.Groups.size() <= MaxGroups);
  static_assert(IsSound(flat));

  std::array<double, D.Angles.size()> rev{};
  for (std::size_t k = 0; k < D.Angles.size(); ++k) {
    // Hundreds of turns over the centuries: the fraction is taken in
    // extended precision (see MoonSeries).
    rev[k] = static_cast<double>(RevFrac(D.Angles[k].A + D.Angles[k].B * static_cast<Real>(tau)));
  }
  std::array<TCisD, D.Angles.size()> cis;
  CisOfTurns(rev, cis);

  TPackedCis table[flat.Size];
  FillMultiples(table, cis[D.Own], flat.OwnLo, flat.OwnHi, {});
  for (std::size_t g = 0; g < D.Groups.size(); ++g) {
    const TSeriesGroup& group = D.Groups[g];
    TCisD fixed;
    for (int k = 0; k < group.FixedCount; ++k) {
      fixed = fixed * Power(cis[group.Fixed[k].Angle], group.Fixed[k].Multiple);
    }
    FillMultiples(table + flat.Offset[g], group.Pert >= 0 ? cis[group.Pert] : TCisD{}, flat.Lo[g],
                  flat.Hi[g], fixed);
  }

  // Lane 0 sums the cosine terms, lane 1 the sine terms; the sums of each
  // power of tau are multiplied by it once.
  TPair sumL{}, sumR{}, sumB{};
  double tauPower = 1;
  for (int power = 0; power <= MaxPower; ++power, tauPower *= tau) {
    if (flat.Start[power] == flat.Start[power + 1]) continue;
    TPair l{}, r{}, b{};
    for (std::size_t i = flat.Start[power]; i < flat.Start[power + 1]; ++i) {
      const TFlatTerm& t = flat.Terms[i];
      const TPair uv = Times(table[t.Own], table[t.Block].Z);
      l += LoadPair(t.L) * uv;
      r += LoadPair(t.R) * uv;
      b += LoadPair(t.B) * uv;
    }
    sumL += l * tauPower;
    sumR += r * tauPower;
    sumB += b * tauPower;
  }
  double dl = sumL[0] + sumL[1];
  const double dr = sumR[0] + sumR[1], db = sumB[0] + sumB[1];
  std::array<double, D.LongTerms.size()> longTurns{};
  for (std::size_t k = 0; k < longTurns.size(); ++k) {
    longTurns[k] = D.LongTerms[k].A + D.LongTerms[k].B * tau;
  }
  std::array<TCisD, D.LongTerms.size()> longCis;
  CisOfTurns(longTurns, longCis);
  for (std::size_t k = 0; k < longTurns.size(); ++k) dl += D.LongTerms[k].C * longCis[k].S;
  dl += D.Poly[0] + (D.Poly[1] + D.Poly[2] * tau) * tau;

  TEclipticPlace p;
  p.Lon = 360 * Frac(D.L0 + rev[D.Own] + ((D.LRate[0] + D.LRate[1] * tau) * tau + dl) / 1296000);
  p.Lat = D.BIsDegrees ? D.B[0] + db / 3600 : (D.B[0] + (D.B[1] + D.B[2] * tau) * tau + db) / 3600;
  p.Radius = D.R[0] + (D.R[1] + D.R[2] * tau) * tau + dr * D.RScale;
  if (D.Precess1950) p = PrecessFrom1950(p, tau);
  return p;
}

// --- The Moon --------------------------------------------------------------

// The scaled tables of the Moon hold FAC^|j| e^{i j phi} for |j| <= Max;
// negative multiples are the conjugates of the positive ones.
class TScaledMultiples {
 public:
  static constexpr int MaxMultiple = 7;

  TScaledMultiples() = default;
  TScaledMultiples(const TCisD& base, double fac, int max) {
    assert(max <= MaxMultiple);
    Table_[MaxMultiple] = TCisD{};
    const TCisD first{fac * base.C, fac * base.S};
    for (int j = 1; j <= max; ++j) {
      Table_[MaxMultiple + j] = Table_[MaxMultiple + j - 1] * first;
      Table_[MaxMultiple - j] = Conj(Table_[MaxMultiple + j]);
    }
  }

  TCisD operator[](int j) const { return Table_[MaxMultiple + j]; }

 private:
  std::array<TCisD, 2 * MaxMultiple + 1> Table_{};
};

// The Moon's tables of multiples follow the order of its mean arguments.
static_assert(MoonMeans[0].Name == "L0" && MoonMeans[1].Name == MoonFacs[0].Arg &&
              MoonMeans[2].Name == MoonFacs[1].Arg && MoonMeans[3].Name == MoonFacs[2].Arg &&
              MoonMeans[4].Name == MoonFacs[3].Arg && MoonFacs[2].Arg == "F");

// A term's argument p L + q LS + r F + s D splits into the products of the
// pairs (p, q) and (r, s); the terms use few distinct pairs, so each pair's
// product is formed once and a term costs one product.
struct TMoonLayout {
  static constexpr std::size_t MaxPairs = 48;
  std::array<std::array<int, 2>, MaxPairs> PQ{}, RS{};
  std::size_t PQCount = 0, RSCount = 0;
  std::array<std::array<std::uint8_t, 2>, std::size(MoonSolarTerms)> Solar{};
  std::array<std::array<std::uint8_t, 2>, std::size(MoonNTerms)> N{};
};

constexpr std::uint8_t PairIndex(std::array<std::array<int, 2>, TMoonLayout::MaxPairs>& pairs,
                                 std::size_t& count, int a, int b) {
  std::size_t k = 0;
  while (k < count && !(pairs[k][0] == a && pairs[k][1] == b)) ++k;
  if (k == count) pairs[count++] = {a, b};  // beyond MaxPairs: no constant
  return static_cast<std::uint8_t>(k);
}

constexpr TMoonLayout MakeMoonLayout() {
  TMoonLayout m;
  const auto place = [&](int p, int q, int r, int s) {
    return std::array<std::uint8_t, 2>{PairIndex(m.PQ, m.PQCount, p, q),
                                       PairIndex(m.RS, m.RSCount, r, s)};
  };
  for (std::size_t i = 0; i < std::size(MoonSolarTerms); ++i) {
    const TMoonSolarTerm& t = MoonSolarTerms[i];
    m.Solar[i] = place(t.P, t.Q, t.R, t.S);
  }
  for (std::size_t i = 0; i < std::size(MoonNTerms); ++i) {
    const TMoonNTerm& t = MoonNTerms[i];
    m.N[i] = place(t.P, t.Q, t.R, t.S);
  }
  return m;
}

inline constexpr TMoonLayout MoonLayout = MakeMoonLayout();

// The coefficients of a solar term in lanes: (GAM1C, DLAM) and (SINPI, DS)
// take (cos, sin) of the argument.
struct TMoonSolarPairs {
  alignas(16) double GL[2], PS[2];
};

constexpr auto MakeMoonSolarPairs() {
  std::array<TMoonSolarPairs, std::size(MoonSolarTerms)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const TMoonSolarTerm& t = MoonSolarTerms[i];
    out[i] = {{t.CG, t.CL}, {t.CP, t.CS}};
  }
  return out;
}

inline constexpr auto MoonSolarPairs = MakeMoonSolarPairs();

// The long-period correction each mean argument takes (LP of the table).
enum class TMoonLp { DL0, DL, DLS, DF, DD };

constexpr TMoonLp LpOf(std::string_view name) {
  return name == "DL0"   ? TMoonLp::DL0
         : name == "DL"  ? TMoonLp::DL
         : name == "DLS" ? TMoonLp::DLS
         : name == "DF"  ? TMoonLp::DF
                         : TMoonLp::DD;
}

constexpr std::array<TMoonLp, std::size(MoonMeans)> MoonLps = [] {
  std::array<TMoonLp, std::size(MoonMeans)> out{};
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = LpOf(MoonMeans[k].Lp);
  return out;
}();

}  // namespace

TEclipticPlace SunSeries(double tau) { return Evaluate<Sun200Series>(tau); }

TEclipticPlace PlanetSeries(int slot, double tau) {
  using TEvaluator = TEclipticPlace (*)(double);
  static constexpr TEvaluator BySlot[] = {Evaluate<Mer200Series>, Evaluate<Ven200Series>,
                                          Evaluate<Mar200Series>, Evaluate<Jup200Series>,
                                          Evaluate<Sat200Series>, Evaluate<Ura200Series>,
                                          Evaluate<Nep200Series>, Evaluate<Plu200Series>};
  if (slot < 2 || slot > 9) return {};
  return BySlot[slot - 2](tau);
}

TEclipticPlace PrecessFrom1950(const TEclipticPlace& place, double tau) {
  const TPrecessConstants& c = Plu200Series.Prec;
  const double l = place.Lon / c.Deg, b = place.Lat / c.Deg;
  const double a = tau + c.D0;
  const double pi1 = c.Pi1 * a, bigPi = c.PPi, p = (c.P0 + c.P1 * a) * a;
  const TCisD eb = CisOfRad(b), ep = CisOfRad(pi1), ed = CisOfRad(bigPi - l);
  const double x = eb.C * ed.C;
  const double y = ep.C * eb.C * ed.S - ep.S * eb.S;
  const double z = ep.S * eb.C * ed.S + ep.C * eb.S;
  double lon = bigPi + p - std::atan(y / x);
  if (x <= 0) lon += std::numbers::pi;
  TEclipticPlace r;
  r.Lon = 360 * Frac(lon / (2 * std::numbers::pi));
  r.Lat = c.Deg * std::asin(z);
  r.Radius = place.Radius;
  return r;
}

namespace {

constexpr std::size_t MoonLongCount = std::size(MoonLongPeriods),
                      MoonDgamCount = std::size(MoonDgams),
                      MoonPlanetCount = std::size(MoonPlanetTerms);
// The sines of the long-period, DGAM and planetary arguments, in this order.
using TMoonSines = std::array<TCisD, MoonLongCount + MoonDgamCount + MoonPlanetCount>;

TMoonSines MoonArgumentSines(double tau) {
  std::array<double, std::tuple_size_v<TMoonSines>> turns{};
  for (std::size_t k = 0; k < MoonLongCount; ++k) {
    turns[k] = MoonLongPeriods[k].A + MoonLongPeriods[k].B * tau;
  }
  for (std::size_t k = 0; k < MoonDgamCount; ++k) {
    turns[MoonLongCount + k] = MoonDgams[k].A + MoonDgams[k].B * tau;
  }
  for (std::size_t k = 0; k < MoonPlanetCount; ++k) {
    turns[MoonLongCount + MoonDgamCount + k] = MoonPlanetTerms[k].A + MoonPlanetTerms[k].B * tau;
  }
  TMoonSines sines;
  CisOfTurns(turns, sines);
  return sines;
}

// The long-period corrections of the mean arguments (arcseconds) and DGAM.
struct TMoonCorrections {
  double DL0 = 0, DL = 0, DLS = 0, DF = 0, DD = 0, Dgam = 0;
};

TMoonCorrections MoonLongPeriodCorrections(const TMoonSines& sines) {
  TMoonCorrections c;
  for (std::size_t k = 0; k < MoonLongCount; ++k) {
    const TMoonLongPeriod& t = MoonLongPeriods[k];
    const double s = sines[k].S;
    c.DL0 += t.CDL0 * s;
    c.DL += t.CDL * s;
    c.DLS += t.CDLS * s;
    c.DF += t.CDF * s;
  }
  c.DD = c.DL0 - c.DLS;
  for (std::size_t k = 0; k < MoonDgamCount; ++k)
    c.Dgam += MoonDgams[k].C * sines[MoonLongCount + k].S;
  return c;
}

// The mean arguments L0, L, LS, F, D in radians, with their corrections.
std::array<double, 5> MoonMeanArguments(double tau, const TMoonCorrections& c) {
  std::array<double, 5> mean{};
  for (std::size_t k = 0; k < mean.size(); ++k) {
    const TMoonMean& m = MoonMeans[k];
    const TMoonLp which = MoonLps[k];
    const double lp = which == TMoonLp::DL0   ? c.DL0
                      : which == TMoonLp::DL  ? c.DL
                      : which == TMoonLp::DLS ? c.DLS
                      : which == TMoonLp::DF  ? c.DF
                                              : c.DD;
    // Up to 10^4 turns over the centuries: the fraction is taken in extended
    // precision, which keeps the Moon's place to 1e-9" there.
    const Real turns = m.A + (m.B + m.C * static_cast<Real>(tau)) * tau;
    mean[k] = MoonPi2 * static_cast<double>(RevFrac(turns)) + lp / MoonArc;
  }
  return mean;
}

// The products of the pairs (p, q) of L, LS and (r, s) of F, D that the
// terms use, from the scaled multiples of L, LS, F, D (MoonMeans[1..4],
// MoonFacs[0..3]).
struct TMoonPairProducts {
  static_assert(MoonLayout.PQCount <= TMoonLayout::MaxPairs &&
                MoonLayout.RSCount <= TMoonLayout::MaxPairs);
  TPackedCis PQ[MoonLayout.PQCount];
  TPair RS[MoonLayout.RSCount];
};

void FillMoonPairProducts(double tau, const std::array<double, 5>& mean, double dgam,
                          TMoonPairProducts& out) {
  std::array<TScaledMultiples, 4> tables;
  for (std::size_t k = 0; k < 4; ++k) {
    const TMoonFac& f = MoonFacs[k];
    tables[k] = TScaledMultiples(CisOfRad(mean[k + 1]), f.F0 + f.F1 * tau + f.FG * dgam, f.Max);
  }
  constexpr const TMoonLayout& layout = MoonLayout;
  for (std::size_t k = 0; k < layout.PQCount; ++k) {
    out.PQ[k] = Pack(tables[0][layout.PQ[k][0]] * tables[1][layout.PQ[k][1]]);
  }
  for (std::size_t k = 0; k < layout.RSCount; ++k) {
    const TCisD z = tables[2][layout.RS[k][0]] * tables[3][layout.RS[k][1]];
    out.RS[k] = TPair{z.C, z.S};
  }
}

// The sums of the solar, N and planetary terms.
struct TMoonSums {
  double Gam1c, Dlam, SinPi, Ds, N;
};

TMoonSums SumMoonTerms(const TMoonPairProducts& pairs, const TMoonSines& sines) {
  constexpr const TMoonLayout& layout = MoonLayout;
  // Lanes: (GAM1C, DLAM) and (SINPI, DS).
  TPair gl{}, ps{0, 0};
  for (std::size_t i = 0; i < std::size(MoonSolarTerms); ++i) {
    const TPair xy = Times(pairs.PQ[layout.Solar[i][0]], pairs.RS[layout.Solar[i][1]]);
    gl += LoadPair(MoonSolarPairs[i].GL) * xy;
    ps += LoadPair(MoonSolarPairs[i].PS) * xy;
  }
  double n = 0;
  for (std::size_t i = 0; i < std::size(MoonNTerms); ++i) {
    n += MoonNTerms[i].CN * Times(pairs.PQ[layout.N[i][0]], pairs.RS[layout.N[i][1]])[1];
  }
  double dlam = gl[1];
  for (std::size_t k = 0; k < MoonPlanetCount; ++k) {
    dlam += MoonPlanetTerms[k].C * sines[MoonLongCount + MoonDgamCount + k].S;
  }
  return {gl[0], dlam, MoonSinPi0 + ps[0], ps[1], n};
}

}  // namespace

TEclipticPlace MoonSeries(double tau) {
  const double arc = MoonArc, pi2 = MoonPi2;
  const TMoonSines sines = MoonArgumentSines(tau);
  const TMoonCorrections c = MoonLongPeriodCorrections(sines);
  const std::array<double, 5> mean = MoonMeanArguments(tau, c);
  TMoonPairProducts pairs;
  FillMoonPairProducts(tau, mean, c.Dgam, pairs);
  const TMoonSums sum = SumMoonTerms(pairs, sines);

  const double s = mean[3] + sum.Ds / arc;
  const TMoonFac& ff = MoonFacs[2];
  const double fac = ff.F0 + ff.F1 * tau + ff.FG * c.Dgam;
  const TCisD es = CisOfRad(s);
  const TCisD es3 = es * es * es;
  TEclipticPlace p;
  p.Lon = 360 * Frac((mean[0] + sum.Dlam / arc) / pi2);
  p.Lat =
      (fac * (MoonBeta0[0] + MoonBeta0[1] + sum.Gam1c) * es.S + MoonBeta3S * es3.S + sum.N) / 3600;
  p.Radius = arc / (sum.SinPi * MoonParFac);
  return p;
}

}  // namespace ormi
