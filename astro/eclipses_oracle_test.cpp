// Eclipses 1900-2100 against Swiss Ephemeris's global eclipse search
// (swe_sol_eclipse_when_glob, swe_lun_eclipse_when, with the magnitudes of
// swe_sol_eclipse_where and swe_lun_eclipse_how). Every eclipse of one side
// is on the other with the same kind; moments are compared in ephemeris time
// (each side with its own Delta T), so the Delta T models do not mix in.
// Prints the largest differences.
#include <swephexp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/eclipses.h"
#include "util/moment.h"

namespace ormi {
namespace {

constexpr double Jd1900 = 2415020.0;
constexpr std::int32_t Flags = SEFLG_SWIEPH;

struct TOracleEclipse {
  TEclipseKind Kind;
  double GreatestEt;  // JD, ephemeris time
  double Magnitude;
  double Contacts[6];  // lunar: P1 U1 U2 U3 U4 P4, JD ephemeris time (0 none)
};

double EtOfUt(double jdUt) { return jdUt + swe_deltat_ex(jdUt, Flags, nullptr); }
double OurEt(TMoment t) { return ToEphemerisTime(t, TDeltaTRule::Classic) * 36525 + Jd1900; }

TEclipseKind SolarKind(std::int32_t flags) {
  if (flags & SE_ECL_ANNULAR_TOTAL) return TEclipseKind::SolarHybrid;
  if (flags & SE_ECL_TOTAL) return TEclipseKind::SolarTotal;
  if (flags & SE_ECL_ANNULAR) return TEclipseKind::SolarAnnular;
  return TEclipseKind::SolarPartial;
}

TEclipseKind LunarKind(std::int32_t flags) {
  if (flags & SE_ECL_TOTAL) return TEclipseKind::LunarTotal;
  if (flags & SE_ECL_PARTIAL) return TEclipseKind::LunarPartial;
  return TEclipseKind::LunarPenumbral;
}

std::vector<TOracleEclipse> OracleEclipses(double fromJd, double toJd) {
  std::vector<TOracleEclipse> out;
  char err[256] = {};
  for (double t = fromJd;;) {
    double tret[10] = {};
    const std::int32_t flags = swe_sol_eclipse_when_glob(t, Flags, 0, tret, 0, err);
    if (flags <= 0 || tret[0] > toJd) break;
    double geopos[10] = {}, attr[20] = {};
    swe_sol_eclipse_where(tret[0], Flags, geopos, attr, err);
    out.push_back({SolarKind(flags), EtOfUt(tret[0]), attr[8], {}});
    t = tret[0] + 10;
  }
  for (double t = fromJd;;) {
    double tret[10] = {};
    const std::int32_t flags = swe_lun_eclipse_when(t, Flags, 0, tret, 0, err);
    if (flags <= 0 || tret[0] > toJd) break;
    double attr[20] = {};
    swe_lun_eclipse_how(tret[0], Flags, nullptr, attr, err);
    const TEclipseKind kind = LunarKind(flags);
    TOracleEclipse e{
        kind, EtOfUt(tret[0]), kind == TEclipseKind::LunarPenumbral ? attr[1] : attr[0], {}};
    const int order[6] = {6, 2, 4, 5, 3, 7};
    for (int k = 0; k < 6; ++k) e.Contacts[k] = tret[order[k]] > 0 ? EtOfUt(tret[order[k]]) : 0;
    out.push_back(e);
    t = tret[0] + 10;
  }
  return out;
}

const char* KindName(TEclipseKind k) {
  static const char* const names[] = {"solar total",    "solar annular", "solar hybrid",
                                      "solar partial",  "lunar total",   "lunar partial",
                                      "lunar penumbral"};
  return names[int(k)];
}

// Every eclipse of 1900-2100 on both sides, compared at our own ephemeris
// time (the classic Delta T on both, so the time scale is not judged here):
// the same kind, the greatest eclipse within `boundSeconds`, the magnitude
// within 0.005.
void CompareEclipses(TEphemerisMode mode, double boundSeconds) {
  swe_set_ephe_path(const_cast<char*>(ORMI_SWE_EPHE_DIR));
  const TMoment from = DateToMoment(1900, 1, 1, 0), to = DateToMoment(2100, 12, 31, 24);
  TCalcContext ctx;
  ctx.Ephemeris = mode;
  ctx.DeltaT = TDeltaTRule::Classic;
  const std::vector<TEclipse> ours = EclipsesBetween(ctx, from, to);
  const std::vector<TOracleEclipse> oracle =
      OracleEclipses(from * 36525 + Jd1900, to * 36525 + Jd1900);

  int matched[2] = {}, counted[2] = {}, borderlines = 0;
  double worstSeconds[2] = {}, worstMagnitude[2] = {}, worstContact = 0;
  std::vector<bool> used(ours.size());
  for (const TOracleEclipse& o : oracle) {
    const bool solar = IsSolarEclipse(o.Kind);
    ++counted[solar ? 0 : 1];
    auto near = std::find_if(ours.begin(), ours.end(), [&](const TEclipse& e) {
      return IsSolarEclipse(e.Kind) == solar && std::abs(OurEt(e.Greatest) - o.GreatestEt) < 0.5;
    });
    if (near == ours.end()) {
      ADD_FAILURE() << KindName(o.Kind) << " eclipse at JD(ET) " << o.GreatestEt << " not found";
      continue;
    }
    used[std::size_t(near - ours.begin())] = true;
    const double seconds = (OurEt(near->Greatest) - o.GreatestEt) * 86400;
    const double magnitude = near->Magnitude - o.Magnitude;
    // An annular eclipse whose Moon is within a thousandth of the Sun's
    // size is hybrid or not by less than either ephemeris can tell.
    const bool borderline =
        std::abs(o.Magnitude - 1) < 0.001 && std::abs(near->Magnitude - 1) < 0.001 &&
        (o.Kind == TEclipseKind::SolarHybrid) != (near->Kind == TEclipseKind::SolarHybrid);
    if (borderline)
      ++borderlines;
    else
      EXPECT_EQ(KindName(near->Kind), std::string(KindName(o.Kind)))
          << "at JD(ET) " << o.GreatestEt << " magnitude " << o.Magnitude << " ours "
          << near->Magnitude << " gamma " << near->Gamma;
    EXPECT_LE(std::abs(seconds), boundSeconds) << KindName(o.Kind) << " at JD(ET) " << o.GreatestEt;
    EXPECT_LE(std::abs(magnitude), 0.005)
        << KindName(o.Kind) << " at JD(ET) " << o.GreatestEt << " oracle " << o.Magnitude
        << " ours " << near->Magnitude << " gamma " << near->Gamma;
    const int side = solar ? 0 : 1;
    ++matched[side];
    worstSeconds[side] = std::max(worstSeconds[side], std::abs(seconds));
    worstMagnitude[side] = std::max(worstMagnitude[side], std::abs(magnitude));
    if (!solar) {
      const TMoment contacts[6] = {near->PenumbralBegin, near->PartialBegin, near->TotalBegin,
                                   near->TotalEnd,       near->PartialEnd,   near->PenumbralEnd};
      for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(contacts[k] == NoValue, o.Contacts[k] == 0)
            << "contact " << k << " of the eclipse at JD(ET) " << o.GreatestEt;
        if (contacts[k] == NoValue || o.Contacts[k] == 0) continue;
        worstContact = std::max(worstContact, std::abs(OurEt(contacts[k]) - o.Contacts[k]) * 86400);
      }
    }
  }
  for (std::size_t j = 0; j < ours.size(); ++j)
    EXPECT_TRUE(used[j]) << "our " << KindName(ours[j].Kind) << " eclipse at JD(ET) "
                         << OurEt(ours[j].Greatest) << " magnitude " << ours[j].Magnitude
                         << " is not the oracle's";
  EXPECT_LE(worstContact, 120);
  std::printf(
      "%s eclipses 1900-2100: solar %d of %d matched, greatest within %.1f s, magnitude within "
      "%.4f; lunar %d of %d, greatest within %.1f s, magnitude within %.4f, contacts within "
      "%.1f s; %d hybrid or not at a ratio within 0.001 of 1\n",
      mode == TEphemerisMode::Precise ? "precise" : "classic", matched[0], counted[0],
      worstSeconds[0], worstMagnitude[0], matched[1], counted[1], worstSeconds[1],
      worstMagnitude[1], worstContact, borderlines);
  EXPECT_LE(borderlines, 1);
}

TEST(EclipsesOracle, Years1900To2100Classic) { CompareEclipses(TEphemerisMode::Classic, 60); }

TEST(EclipsesOracle, Years1900To2100Precise) { CompareEclipses(TEphemerisMode::Precise, 10); }

}  // namespace
}  // namespace ormi
