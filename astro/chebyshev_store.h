#pragma once
// Chebyshev fits of JPL's DE405 over 1962-2058 and of the full theories
// elsewhere (the way the JPL ephemerides are stored): per body, consecutive
// spans of fixed length in TT, each with N coefficients per rectangular
// coordinate (ecliptic and equinox J2000.0, AU; the Moon geocentric, the
// others heliocentric). Written once by tools/ephemeris/fit_chebyshev.cpp
// into data/ephemeris/chebyshev.bin and built into the program; its layout
// is checked on first use.
//
// File layout, little-endian:
//   header: "ORMICHB1", u32 version (1), u32 body count, f64 first day,
//           u64 checksum of everything after the body table;
//   per body: u32 body (TPreciseBody), u32 span days, u32 coefficients N,
//             u32 spans, f64 first day of its first span, f64 largest fit
//             error (AU), u64 offset of its data;
//   its data: f64 quantum q_j of c_j, j = 1..N-1 (AU), then per span f64 c0
//             of x, y, z and i32 c1..c(N-1) of x, of y, of z in units of q_j.
// Days count from J2000.0 (JD 2451545.0 TT). The header's first day is the
// Earth's, which every place needs; Pluto's spans cover only its series'
// range.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "astro/coordinates.h"
#include "astro/full_theory.h"

namespace ormi {

struct TChebyshevBody {
  std::uint32_t Body = 0, SpanDays = 0, Coefficients = 0, Spans = 0;
  double FirstDay = 0;
  double FitError = 0;
  std::uint64_t Offset = 0;
};

class TChebyshevStore {
 public:
  static constexpr std::uint32_t MaxCoefficients = 32;

  // How much of an image is checked before use. A file read from outside
  // is checked whole: its layout and the checksum of every span. The image
  // built into the program is part of the executable, like its code: its
  // layout is checked and its checksum only by the tests, so that a process
  // does not read all of its megabytes to compute one month.
  enum class TCheck { Whole, Layout };

  // Checks a file image; on any fault the store is empty and Error() says
  // why. The bytes must outlive the store.
  explicit TChebyshevStore(std::span<const unsigned char> bytes, TCheck check = TCheck::Whole);

  bool Valid() const { return Error_.empty(); }
  const std::string& Error() const { return Error_; }
  // The days the Earth's spans cover.
  double FirstDay() const { return FirstDay_; }
  double EndDay() const { return EndDay_; }
  const TChebyshevBody* Body(TPreciseBody body) const;

  // Position (AU) and velocity (AU/day) of `body` at `day` (days of TT from
  // J2000.0); false when the day lies outside the body's spans.
  bool Evaluate(TPreciseBody body, double day, TVector3& position, TVector3* velocity) const;

 private:
  std::string Parse(std::span<const unsigned char> bytes, TCheck check);

  std::span<const unsigned char> Bytes_;
  TChebyshevBody Bodies_[PreciseBodyCount] = {};
  bool Has_[PreciseBodyCount] = {};
  double Quanta_[PreciseBodyCount][MaxCoefficients] = {};
  double FirstDay_ = 0, EndDay_ = 0;
  std::string Error_;
};

// One span's fit in plain coefficients: N per coordinate from the values of
// `series` at the N Chebyshev nodes of [start, start + days] (days of TT
// from J2000.0).
struct TChebyshevSpan {
  double Start = 0, Days = 0;
  int Coefficients = 0;
  double C[3][TChebyshevStore::MaxCoefficients] = {};
};

TChebyshevSpan FitChebyshevSpan(TPreciseBody body, double start, double days, int coefficients);
// The same from any source of positions (t in Julian centuries of TT from
// J2000.0).
TChebyshevSpan FitChebyshevSpan(const std::function<TVector3(double t)>& source, double start,
                                double days, int coefficients);
// Position (AU) and velocity (AU/day) at `day` within the span.
void EvaluateChebyshevSpan(const TChebyshevSpan& span, double day, TVector3& position,
                           TVector3* velocity);

// Checksum of the file's span data (64-bit, FNV-1a over 8-byte words).
std::uint64_t ChebyshevChecksum(std::span<const unsigned char> bytes);

// The fits built into the program (valid, or empty with its error), and
// the file image they read.
const TChebyshevStore& BuiltInChebyshev();
std::span<const unsigned char> BuiltInChebyshevBytes();

}  // namespace ormi
