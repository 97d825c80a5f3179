// Reading DE405 from casacore's table. The table's layout is checked rather
// than parsed in general: the column of coefficient arrays (table.f0i, an
// array file) must hold one array of 1018 doubles per record, 8160 bytes
// apart; the incremental storage manager's file (table.f0) must pair each
// record's MJD with that array's offset; and table.dat must carry DE405's
// speed of light, astronomical unit and Earth-Moon mass ratio, the
// constants used here.

#include "astro/de405_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

namespace ormi::de405 {

namespace {

constexpr double RecordDays = 32;
constexpr int ArrayLength = 1018;  // 1016 coefficients and two zeros
constexpr std::size_t ArrayStride = 8160, FirstArray = 16, ArrayHeader = 12;
constexpr double FirstMjd = 2436912.5 - 2400000.5;

// DE405's constants (its header): km per AU and the Earth-Moon mass ratio.
constexpr double AuKm = 149597870.691;
constexpr double EarthMoonRatio = 81.30056;
constexpr double LightKmPerS = 299792.458;

// JPL's pointers of DE405: first coefficient (1-based, the record's two
// dates counted), coefficients per coordinate, sub-intervals per record.
struct TPointer {
  int First, Count, Parts;
};
constexpr TPointer Pointers[11] = {{3, 14, 4},  {171, 10, 2}, {231, 13, 2}, {309, 11, 1},
                                   {342, 8, 1}, {366, 7, 1},  {387, 6, 1},  {405, 6, 1},
                                   {423, 6, 1}, {441, 13, 8}, {753, 11, 2}};

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T Little(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bytes of a double as the table's keywords store them (big-endian).
void PutBig(std::vector<unsigned char>& out, double v) {
  unsigned char b[8];
  std::memcpy(b, &v, 8);
  for (int k = 7; k >= 0; --k) out.push_back(b[k]);
}

bool Contains(const std::vector<unsigned char>& hay, const std::vector<unsigned char>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// 3x3 matrices and the rotations of the frame by angle a (radians) about
// x, y and z.
struct TMatrix {
  double M[3][3];
};
TMatrix Product(const TMatrix& a, const TMatrix& b) {
  TMatrix r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) r.M[i][j] += a.M[i][k] * b.M[k][j];
    }
  }
  return r;
}
TMatrix R1(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
TMatrix R2(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
TMatrix R3(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

constexpr double Arcsec = std::numbers::pi / 648000;

// ICRF to the mean equator and equinox of J2000.0 (the IAU 2006 frame
// bias: d alpha0 -0.0146", xi0 -0.016617", eta0 -0.006819"), then to the
// ecliptic of J2000.0 (IAU 2006 obliquity 84381.406"): the frame the
// precession of the precise ephemeris starts from.
TMatrix ToEcliptic() {
  const TMatrix bias =
      Product(R1(0.006819 * Arcsec), Product(R2(-0.016617 * Arcsec), R3(-0.0146 * Arcsec)));
  return Product(R1(84381.406 * Arcsec), bias);
}
// The same turned into VSOP87's frame, whose longitudes are 0.09033" larger
// (the inverse of the turn astro/precession.cpp gives VSOP87's vectors).
TMatrix ToVsop() { return Product(R3(-0.09033 * Arcsec), ToEcliptic()); }

TVector3 Apply(const TMatrix& m, const double v[3]) {
  return {(m.M[0][0] * v[0] + m.M[0][1] * v[1] + m.M[0][2] * v[2]) / AuKm,
          (m.M[1][0] * v[0] + m.M[1][1] * v[1] + m.M[1][2] * v[2]) / AuKm,
          (m.M[2][0] * v[0] + m.M[2][1] * v[1] + m.M[2][2] * v[2]) / AuKm};
}

}  // namespace

TTable::TTable(const std::string& folder) {
  const std::vector<unsigned char> arrays = ReadFile(folder + "/table.f0i");
  const std::vector<unsigned char> rows = ReadFile(folder + "/table.f0");
  const std::vector<unsigned char> keywords = ReadFile(folder + "/table.dat");
  if (arrays.size() < FirstArray + ArrayHeader || rows.empty() || keywords.empty()) {
    Error_ = "cannot read the table in " + folder;
    return;
  }
  std::vector<unsigned char> constants;
  PutBig(constants, LightKmPerS);
  PutBig(constants, AuKm);
  PutBig(constants, EarthMoonRatio);
  if (!Contains(keywords, constants)) {
    Error_ = "table.dat does not carry DE405's constants";
    return;
  }
  if (Little<std::uint32_t>(arrays.data() + 4) != arrays.size()) {
    Error_ = "table.f0i: length does not match its header";
    return;
  }
  // The last array has no padding after it.
  Records_ = int((arrays.size() - FirstArray + (ArrayStride - ArrayHeader - 8 * ArrayLength)) /
                 ArrayStride);
  Coefficients_.resize(std::size_t(Records_) * ArrayLength);
  for (int k = 0; k < Records_; ++k) {
    const std::size_t at = FirstArray + ArrayStride * std::size_t(k);
    if (at + ArrayHeader + 8 * ArrayLength > arrays.size() ||
        Little<std::uint32_t>(arrays.data() + at + 4) != 1 ||
        Little<std::uint32_t>(arrays.data() + at + 8) != ArrayLength) {
      Error_ = "table.f0i: record " + std::to_string(k) + " is not an array of 1018";
      return;
    }
    std::memcpy(&Coefficients_[std::size_t(k) * ArrayLength], arrays.data() + at + ArrayHeader,
                8 * ArrayLength);
    std::vector<unsigned char> row(16);
    const double mjd = FirstMjd + RecordDays * k;
    const std::uint64_t offset = at;
    std::memcpy(row.data(), &mjd, 8);
    std::memcpy(row.data() + 8, &offset, 8);
    if (!Contains(rows, row)) {
      Error_ =
          "table.f0: no row of MJD " + std::to_string(mjd) + " for record " + std::to_string(k);
      return;
    }
  }
  if (Records_ != int((EndDay - FirstDay) / RecordDays)) {
    Error_ = "the table's records do not span 1959-2060";
    return;
  }
  // Consecutive records join (JPL fits them so, to well under a metre): a
  // wrong pointer or a record out of order shows as thousands of km.
  for (int k = 1; k < Records_; ++k) {
    const double day = FirstDay + RecordDays * k;
    for (int jpl = 0; jpl < 11; ++jpl) {
      double a[3], b[3];
      JplIn(k - 1, jpl, day, a);
      JplIn(k, jpl, day, b);
      if (std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) > 1e-3) {
        Error_ = "records do not join at day " + std::to_string(day);
        return;
      }
    }
  }
}

double BlendWeight(double day) {
  const double in = std::min(day - FirstDay, EndDay - day) / BlendDays;
  if (!(in > 0)) return 0;
  if (in >= 1) return 1;
  return in * in * in * (10 - 15 * in + 6 * in * in);
}

bool TTable::Covers(double day) const { return Error_.empty() && day >= FirstDay && day <= EndDay; }

void TTable::Jpl(int jpl, double day, double out[3]) const {
  JplIn(std::clamp(int(std::floor((day - FirstDay) / RecordDays)), 0, Records_ - 1), jpl, day, out);
}

void TTable::JplIn(int k, int jpl, double day, double out[3]) const {
  const TPointer& p = Pointers[jpl];
  const double part = RecordDays / p.Parts;
  const double into = day - (FirstDay + RecordDays * k);
  const int s = std::clamp(int(std::floor(into / part)), 0, p.Parts - 1);
  const double x = 2 * (into - s * part) / part - 1;
  const double* c = &Coefficients_[std::size_t(k) * ArrayLength + (p.First - 3) + 3 * p.Count * s];
  for (int i = 0; i < 3; ++i, c += p.Count) {
    double t0 = 1, t1 = x, sum = c[0] + c[1] * x;
    for (int j = 2; j < p.Count; ++j) {
      const double t2 = 2 * x * t1 - t0;
      sum += c[j] * t2;
      t0 = t1, t1 = t2;
    }
    out[i] = sum;
  }
}

TVector3 TTable::Position(TPreciseBody body, double t) const {
  static const TMatrix Vsop = ToVsop(), Ecliptic = ToEcliptic();
  const double day = t * 36525;
  double v[3], sun[3];
  if (body == TPreciseBody::Moon) {
    Jpl(9, day, v);
    return Apply(Ecliptic, v);
  }
  Jpl(10, day, sun);
  if (body == TPreciseBody::Earth) {
    double moon[3];
    Jpl(2, day, v);
    Jpl(9, day, moon);
    for (int i = 0; i < 3; ++i) v[i] -= moon[i] / (1 + EarthMoonRatio);
  } else {
    // Mercury to Neptune are JPL's bodies 0-7 too; Pluto is its 8.
    Jpl(body == TPreciseBody::Pluto ? 8 : static_cast<int>(body), day, v);
  }
  for (int i = 0; i < 3; ++i) v[i] -= sun[i];
  return Apply(body == TPreciseBody::Pluto ? Ecliptic : Vsop, v);
}

}  // namespace ormi::de405
