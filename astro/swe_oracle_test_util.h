#pragma once
// What the ephemeris accuracy tests share: Swiss Ephemeris opened once per
// suite on its data files, a reference place at ephemeris time, and the
// fixed moments the comparisons run over.
#include <swephexp.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/moment.h"

namespace ormi::testing {

inline constexpr double SweJd1900 = 2415020.0;
// Geometric places: no light time, aberration or light deflection.
inline constexpr std::int32_t SweGeometric = SEFLG_TRUEPOS | SEFLG_NOABERR | SEFLG_NOGDEFL;

class SweOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string path = ORMI_SWE_EPHE_DIR;
    swe_set_ephe_path(path.data());
  }
  static void TearDownTestSuite() { swe_close(); }

  // Longitude, latitude and distance of `body` at ephemeris time Tet
  // (Julian centuries from 1900), from the JPL-derived files only.
  static std::vector<double> Reference(double Tet, int body, std::int32_t flags) {
    double xx[6] = {};
    char err[256] = {};
    const std::int32_t rc = swe_calc(Tet * 36525 + SweJd1900, body, flags | SEFLG_SWIEPH, xx, err);
    EXPECT_GE(rc, 0) << err;
    EXPECT_TRUE((rc & SEFLG_SWIEPH) != 0) << "reference fell back to another ephemeris";
    return {xx[0], xx[1], xx[2]};
  }
};

// `count` moments in universal time spread evenly over [from, to) (years)
// with a jitter fixed by `seed`, so every run checks the same instants.
inline std::vector<TMoment> SpreadMoments(int from, int to, int count, std::uint32_t seed) {
  std::vector<TMoment> moments;
  std::uint32_t state = seed;
  for (int k = 0; k < count; ++k) {
    state = state * 1664525u + 1013904223u;
    const double jitter = (state >> 8) / double(1u << 24);
    const double year = from + (to - from) * (k + jitter) / count;
    moments.push_back((year - 1900) / 100);
  }
  return moments;
}

}  // namespace ormi::testing
