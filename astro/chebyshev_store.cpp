// Reading and evaluating the built-in Chebyshev fits.

#include "astro/chebyshev_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace ormi {

namespace {

// Parse checks the whole layout once and copies the table and quanta into members. Evaluate then
// reads spans straight from the borrowed bytes with no bounds checks of its own, so a layout rule
// loosened in Parse becomes an out-of-range read there. The fitting functions below share no state
// with the store and work on plain double coefficients.
constexpr std::size_t HeaderBytes = 8 + 4 + 4 + 8 + 8;
// 40 bytes per table row after a 32-byte header, so an image of two bodies has its data from byte
// 112.
constexpr std::size_t BodyBytes = 4 * 4 + 8 + 8 + 8;

template <class T>
T Read(const unsigned char* p) {
  T v;
  // Copying also allows any alignment: with N = 10 a span takes 132 bytes, so the doubles of every
  // second span are off an 8-byte boundary.
  std::memcpy(&v, p, sizeof v);  // little-endian hosts only (x86-64, arm64)
  return v;
}

}  // namespace

std::uint64_t ChebyshevChecksum(std::span<const unsigned char> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    h ^= Read<std::uint64_t>(bytes.data() + i);
    h *= 0x100000001b3ull;
    // Multiplication carries changes only upward; the shift brings high bits back down to the low
    // ones.
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) {
    h ^= bytes[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

TChebyshevStore::TChebyshevStore(std::span<const unsigned char> bytes, TCheck check)
    : Bytes_(bytes) {
  Error_ = Parse(bytes, check);
  if (!Error_.empty()) {
    // Parse may have accepted some bodies before the fault. Clearing the flags makes Body return
    // null and Evaluate false for all of them.
    for (bool& h : Has_) h = false;
  }
}

std::string TChebyshevStore::Parse(std::span<const unsigned char> bytes, TCheck check) {
  const auto fail = [](const char* why) { return std::string(why); };
  if (bytes.size() < HeaderBytes || std::memcmp(bytes.data(), "ORMICHB1", 8) != 0) {
    return fail("not a Chebyshev ephemeris file");
  }
  const unsigned char* p = bytes.data();
  const auto version = Read<std::uint32_t>(p + 8);
  const auto count = Read<std::uint32_t>(p + 12);
  FirstDay_ = Read<double>(p + 16);
  const auto checksum = Read<std::uint64_t>(p + 24);
  if (version != 1) return fail("unknown version");
  if (count == 0 || count > PreciseBodyCount) return fail("bad body count");
  if (!std::isfinite(FirstDay_)) return fail("bad first day");
  const std::size_t tableEnd = HeaderBytes + count * BodyBytes;
  if (bytes.size() < tableEnd) return fail("truncated body table");
  // The sum covers only the data after the table; the header and the table rest on the field
  // checks here.
  if (check == TCheck::Whole && ChebyshevChecksum(bytes.subspan(tableEnd)) != checksum) {
    return fail("checksum mismatch");
  }
  // Each body's data must start exactly where the previous one's ended, which rules out gaps and
  // overlaps.
  std::uint64_t expectedOffset = tableEnd;
  for (std::uint32_t k = 0; k < count; ++k) {
    const unsigned char* q = p + HeaderBytes + k * BodyBytes;
    TChebyshevBody b;
    b.Body = Read<std::uint32_t>(q);
    b.SpanDays = Read<std::uint32_t>(q + 4);
    b.Coefficients = Read<std::uint32_t>(q + 8);
    b.Spans = Read<std::uint32_t>(q + 12);
    b.FirstDay = Read<double>(q + 16);
    b.FitError = Read<double>(q + 24);
    b.Offset = Read<std::uint64_t>(q + 32);
    if (b.Body >= PreciseBodyCount || Has_[b.Body]) return fail("bad or repeated body");
    if (b.SpanDays == 0 || b.SpanDays > 1000 || b.Spans == 0 || b.Spans > 10000000) {
      return fail("bad spans");
    }
    // T_1 is used unconditionally, hence at least 2; the upper limit is the size of Quanta_ and of
    // Evaluate's arrays.
    if (b.Coefficients < 2 || b.Coefficients > MaxCoefficients) return fail("bad coefficients");
    // The negated comparison also rejects NaN.
    if (!(std::fabs(b.FirstDay) < 1e7)) return fail("bad first day");
    if (!(b.FitError >= 0 && b.FitError < 1e-6)) return fail("bad fit error");
    if (b.Offset != expectedOffset) return fail("bad offset");
    // For N = 10: 24 + 3 * 9 * 4 = 132 bytes a span, after 72 bytes of quanta. The total is kept
    // in 64 bits, since ten million spans can pass 4 GB.
    const std::uint64_t spanBytes = 3 * 8 + 3 * (b.Coefficients - 1) * 4;
    expectedOffset += 8 * (b.Coefficients - 1) + spanBytes * b.Spans;
    // Must precede the quanta loop, which reads from this range.
    if (expectedOffset > bytes.size()) return fail("truncated spans");
    for (std::uint32_t j = 1; j < b.Coefficients; ++j) {
      const double quantum = Read<double>(p + b.Offset + 8 * (j - 1));
      if (!(quantum > 0 && quantum < 1)) return fail("bad quantum");
      Quanta_[b.Body][j] = quantum;
    }
    Bodies_[b.Body] = b;
    Has_[b.Body] = true;
  }
  const TChebyshevBody* earth = Body(TPreciseBody::Earth);
  if (earth == nullptr || earth->FirstDay != FirstDay_) return fail("no Earth");
  EndDay_ = FirstDay_ + double(earth->SpanDays) * earth->Spans;
  if (expectedOffset != bytes.size()) return fail("trailing bytes");
  return {};
}

const TChebyshevBody* TChebyshevStore::Body(TPreciseBody body) const {
  const int i = static_cast<int>(body);
  return i >= 0 && i < PreciseBodyCount && Has_[i] ? &Bodies_[i] : nullptr;
}

// On false, position and velocity are left untouched.
bool TChebyshevStore::Evaluate(TPreciseBody body, double day, TVector3& position,
                               TVector3* velocity) const {
  const TChebyshevBody* b = Body(body);
  if (b == nullptr) return false;
  const double fromStart = (day - b->FirstDay) / b->SpanDays;
  // Written negated so that a NaN day fails too. The end day itself is accepted.
  if (!(fromStart >= 0 && fromStart <= b->Spans)) return false;
  std::uint32_t span = static_cast<std::uint32_t>(fromStart);
  if (span == b->Spans) --span;                 // the very end belongs to the last span
  // With 16-day spans from day 0, day 40 gives fromStart 2.5, span 2 and s = 0, the middle of that
  // span.
  const double s = 2 * (fromStart - span) - 1;  // -1..1 over the span
  const std::uint32_t n = b->Coefficients;
  const unsigned char* data =
      Bytes_.data() + b->Offset + 8 * (n - 1) + std::size_t{span} * (3 * 8 + 3 * (n - 1) * 4);
  const double* quanta = Quanta_[static_cast<int>(body)];

  // T_j(s) and, for the velocity, T_j'(s) = j U_{j-1}(s).
  double T[MaxCoefficients], D[MaxCoefficients];
  T[0] = 1, T[1] = s;
  D[0] = 0, D[1] = 1;
  double u0 = 1, u1 = 2 * s;  // U_0, U_1
  for (std::uint32_t j = 2; j < n; ++j) {
    T[j] = 2 * s * T[j - 1] - T[j - 2];
    // Here u1 holds U_{j-1}: for j = 2 it is 2s, giving 4s, the derivative of 2s^2 - 1.
    D[j] = j * u1;
    const double u2 = 2 * s * u1 - u0;
    u0 = u1, u1 = u2;
  }
  double pos[3], vel[3];
  for (int c = 0; c < 3; ++c) {
    const unsigned char* coefficients = data + 24 + std::size_t(c) * (n - 1) * 4;
    double sum = 0, dsum = 0;
    // From the highest degree down, so the usually smaller terms add up before the large c0 joins
    // them.
    for (std::uint32_t j = n - 1; j >= 1; --j) {
      const double cj = Read<std::int32_t>(coefficients + (j - 1) * 4) * quanta[j];
      sum += cj * T[j];
      dsum += cj * D[j];
    }
    pos[c] = Read<double>(data + 8 * c) + sum;
    // Chain rule: s advances by 2 over SpanDays days. c0 is constant and adds nothing.
    vel[c] = dsum * 2 / b->SpanDays;
  }
  position = {pos[0], pos[1], pos[2]};
  if (velocity != nullptr) *velocity = {vel[0], vel[1], vel[2]};
  return true;
}

TChebyshevSpan FitChebyshevSpan(TPreciseBody body, double start, double days, int coefficients) {
  return FitChebyshevSpan([body](double t) { return FullSeriesPosition(body, t); }, start, days,
                          coefficients);
}

TChebyshevSpan FitChebyshevSpan(const std::function<TVector3(double t)>& source, double start,
                                double days, int coefficients) {
  // A request outside the range is adjusted, not refused: 40 gives 32, so callers should read
  // span.Coefficients.
  const int n = std::clamp(coefficients, 2, int(TChebyshevStore::MaxCoefficients));
  double values[3][TChebyshevStore::MaxCoefficients];
  for (int k = 0; k < n; ++k) {
    // The nodes lie strictly inside the span; for n = 2 they are s = 0.7071 and -0.7071.
    const double s = std::cos(std::numbers::pi * (k + 0.5) / n);
    const TVector3 p = source((start + days * (s + 1) / 2) / 36525);
    values[0][k] = p.X, values[1][k] = p.Y, values[2][k] = p.Z;
  }
  TChebyshevSpan span;
  span.Start = start;
  span.Days = days;
  span.Coefficients = n;
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      for (int k = 0; k < n; ++k) {
        // The cosine is T_j at node k. These are orthogonal over the nodes, so each coefficient is
        // a plain sum and the fit passes through all n samples.
        sum += values[c][k] * std::cos(std::numbers::pi * j * (k + 0.5) / n);
      }
      span.C[c][j] = sum * 2 / n;
    }
    // T_0 squared sums to n, the others to n / 2. A constant 5 with n = 4 sums to 20, scales to 10
    // and is halved to 5.
    span.C[c][0] /= 2;
  }
  return span;
}

// Has no range check: a day outside the span is extrapolated, and the error grows quickly. Needs
// nonzero Days and at least two coefficients.
void EvaluateChebyshevSpan(const TChebyshevSpan& span, double day, TVector3& position,
                           TVector3* velocity) {
  const double s = 2 * (day - span.Start) / span.Days - 1;
  const int n = span.Coefficients;
  double pos[3] = {}, vel[3] = {};
  for (int c = 0; c < 3; ++c) {
    double t0 = 1, t1 = s, u0 = 1, u1 = 2 * s;
    double sum = span.C[c][0] + span.C[c][1] * s, dsum = span.C[c][1];
    for (int j = 2; j < n; ++j) {
      const double t2 = 2 * s * t1 - t0;
      sum += span.C[c][j] * t2;
      dsum += span.C[c][j] * j * u1;
      const double u2 = 2 * s * u1 - u0;
      t0 = t1, t1 = t2, u0 = u1, u1 = u2;
    }
    pos[c] = sum;
    vel[c] = dsum * 2 / span.Days;
  }
  position = {pos[0], pos[1], pos[2]};
  if (velocity != nullptr) *velocity = {vel[0], vel[1], vel[2]};
}

}  // namespace ormi
