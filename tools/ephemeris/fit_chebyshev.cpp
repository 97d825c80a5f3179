// Writes data/ephemeris/chebyshev.bin: Chebyshev fits over 1799-2200 of
// JPL's DE405 where it reaches (1960-2060) and of the full theories
// (astro/full_theory.h) elsewhere, the file the precise ephemeris reads
// (layout in astro/chebyshev_store.h).
//
// Usage, from the build folder of any configuration, with Debian's
// casacore-data-jpl-de405 installed:
//   ./astro/ormi_fit_ephemeris path/to/data/ephemeris/chebyshev.bin
//       /usr/share/casacore/data/ephemerides/DE405
// (one line).
// Every body but Pluto follows DE405 from 1962 to 2058 and its series
// outside 1960-2060, the two blended in between by a weight that rises from 0 to 1
// over two years with its first two derivatives zero at both ends, so the
// positions, speeds and accelerations join without a step. Per body it
// tries a few span lengths, takes for each the fewest coefficients whose
// error on sample spans stays within the body's tolerance, and keeps the
// smallest file; then it fits every span and checks each one between its
// nodes against its source. The output depends only on the series and the
// table (data/ephemeris/jpl_sources.sha256), so a rerun leaves git clean.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "astro/chebyshev_store.h"
#include "astro/de405_table.h"
#include "astro/full_theory.h"

namespace {

using namespace ormi;

constexpr double FirstDay = -73088;  // 1799 December 29, 0h TT
constexpr double Days = 146176;      // to 2200 January 3; a multiple of every span below

// A tolerance of 0.0005" seen from the Earth at the body's (or, for the
// Earth, Venus's) least distance, in AU.
struct TFitPlan {
  TPreciseBody Body;
  double Tolerance;
  std::vector<std::uint32_t> SpanDays;
  double First = FirstDay, Length = Days;
};

// Pluto's series holds over 1885-2099: 1885 January 17 to 2099 November 17.
constexpr double PlutoFirst = -41984, PlutoDays = 613 * 128;

const double Arcsec = std::numbers::pi / 648000;

std::vector<TFitPlan> Plans() {
  const double a = 0.0005 * Arcsec;
  return {
      {TPreciseBody::Mercury, 0.55 * a, {8, 16, 32}},
      {TPreciseBody::Venus, 0.26 * a, {16, 32, 64}},
      {TPreciseBody::Earth, 0.26 * a, {8, 16, 32}},
      {TPreciseBody::Mars, 0.37 * a, {16, 32, 64}},
      {TPreciseBody::Jupiter, 3.9 * a, {32, 64, 128}},
      {TPreciseBody::Saturn, 8.0 * a, {32, 64, 128}},
      {TPreciseBody::Uranus, 17.0 * a, {32, 64, 128}},
      {TPreciseBody::Neptune, 28.8 * a, {32, 64, 128}},
      {TPreciseBody::Moon, 0.00238 * a, {4, 8, 16}},
      {TPreciseBody::Pluto, 28.0 * a, {128}, PlutoFirst, PlutoDays},
  };
}

double Centuries(double day) { return day / 36525; }

// What the fits follow (see the head of the file). Pluto keeps Meeus's
// terms: over 1960-2060 they are within 0.04" of DE405's Pluto, so the table
// would change nothing but the file's size.
TVector3 SourcePosition(const de405::TTable& jpl, TPreciseBody body, double t) {
  const double w = body == TPreciseBody::Pluto ? 0 : de405::BlendWeight(t * 36525);
  if (w == 1) return jpl.Position(body, t);
  const TVector3 series = FullSeriesPosition(body, t);
  if (w == 0) return series;
  const TVector3 d = jpl.Position(body, t);
  return {series.X + w * (d.X - series.X), series.Y + w * (d.Y - series.Y),
          series.Z + w * (d.Z - series.Z)};
}

double Chebyshev(const double* c, int n, double s) {
  double t0 = 1, t1 = s, sum = c[0] + c[1] * s;
  for (int j = 2; j < n; ++j) {
    const double t2 = 2 * s * t1 - t0;
    sum += c[j] * t2;
    t0 = t1, t1 = t2;
  }
  return sum;
}

using TSpanFit = TChebyshevSpan;

const de405::TTable* Jpl = nullptr;  // set once by main, before any fit

TSpanFit FitSpan(TPreciseBody body, double start, double span, int n) {
  return FitChebyshevSpan([body](double t) { return SourcePosition(*Jpl, body, t); }, start, span,
                          n);
}

// Largest position error of a fit at points between the nodes.
double SpanError(TPreciseBody body, double start, double span, int n, const TSpanFit& f,
                 int points) {
  double worst = 0;
  for (int k = 0; k < points; ++k) {
    const double s = -1 + 2 * (k + 0.5) / points;
    const TVector3 p = SourcePosition(*Jpl, body, Centuries(start + span * (s + 1) / 2));
    const double dx = Chebyshev(f.C[0], n, s) - p.X, dy = Chebyshev(f.C[1], n, s) - p.Y,
                 dz = Chebyshev(f.C[2], n, s) - p.Z;
    worst = std::max(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return worst;
}

// The quantum of a coefficient whose values reach `largest`: fine enough for
// the tolerance, coarse enough for 32 bits, a power of two so that it is
// stored exactly.
double QuantumFor(double largest, double tolerance, int n) {
  return std::exp2(std::ceil(std::log2(std::max(tolerance / (10.0 * n), largest / 2.1e9))));
}

// The fewest coefficients that hold a tolerance on sample spans, with the
// roundings of their quanta (estimated from the samples, with a margin);
// 0 when none does.
int CoefficientsFor(const TFitPlan& plan, double span) {
  const TPreciseBody body = plan.Body;
  const double tolerance = plan.Tolerance;
  const int spans = static_cast<int>(plan.Length / span);
  for (int n = 4; n <= static_cast<int>(TChebyshevStore::MaxCoefficients); ++n) {
    double worst = 0;
    double largest[TChebyshevStore::MaxCoefficients] = {};
    for (int k = 0; k < 48; ++k) {
      const double start = plan.First + span * ((k * 7919) % spans);
      const TSpanFit f = FitSpan(body, start, span, n);
      worst = std::max(worst, SpanError(body, start, span, n, f, 9));
      for (int c = 0; c < 3; ++c) {
        for (int j = 1; j < n; ++j) largest[j] = std::max(largest[j], 1.2 * std::fabs(f.C[c][j]));
      }
    }
    double rounding = 0;
    for (int j = 1; j < n; ++j) rounding += QuantumFor(largest[j], tolerance, n) / 2;
    if (worst < tolerance / 2 && rounding < tolerance / 4) return n;
    if (worst < tolerance / 2) return 0;  // more coefficients only round worse
  }
  return 0;
}

template <class T>
void Put(std::vector<unsigned char>& out, T v) {
  unsigned char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.insert(out.end(), b, b + sizeof v);
}

// A fit that cannot be made or written; main prints it and fails.
struct TFitFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string BodyText(std::uint32_t body) { return "body " + std::to_string(body); }

// One body's table entry and coefficient block, as the file stores them.
struct TBodyOut {
  TChebyshevBody Meta;
  std::vector<unsigned char> Data;
};

// The span length and coefficient count that hold the plan's tolerance in
// the fewest bytes a day.
std::pair<std::uint32_t, std::uint32_t> ChooseSpan(const TFitPlan& plan) {
  std::uint32_t bestSpan = 0, bestN = 0;
  double bestCost = 1e300;
  for (const std::uint32_t span : plan.SpanDays) {
    const int n = CoefficientsFor(plan, span);
    if (n == 0) continue;
    const double cost = (3 * 8 + 3 * (n - 1) * 4.0) / span;
    if (cost < bestCost) bestCost = cost, bestSpan = span, bestN = n;
  }
  if (bestN == 0) {
    throw TFitFailure(BodyText(static_cast<std::uint32_t>(plan.Body)) +
                      ": no fit within tolerance");
  }
  return {bestSpan, bestN};
}

// Every span of the plan fitted on `threads` threads, with its error at
// points between the nodes.
void FitSpans(const TFitPlan& plan, std::uint32_t span, std::uint32_t n, unsigned threads,
              std::vector<TSpanFit>& fits, std::vector<double>& errors) {
  const auto spans = static_cast<std::uint32_t>(fits.size());
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < threads; ++w) {
    pool.emplace_back([&, w] {
      for (std::uint32_t k = w; k < spans; k += threads) {
        const double start = plan.First + double(span) * k;
        fits[k] = FitSpan(plan.Body, start, span, n);
        errors[k] = SpanError(plan.Body, start, span, n, fits[k], 2);
      }
    });
  }
  for (std::thread& t : pool) t.join();
}

// The quantum of each coefficient: fine enough that the roundings sum to
// under a quarter of the tolerance, coarse enough for 32 bits.
std::vector<double> QuantaOf(const TFitPlan& plan, std::uint32_t n,
                             const std::vector<TSpanFit>& fits) {
  std::vector<double> quanta(n, 0);
  double rounding = 0;
  for (std::uint32_t j = 1; j < n; ++j) {
    double largest = 0;
    for (const TSpanFit& f : fits) {
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::fabs(f.C[c][j]));
    }
    quanta[j] = QuantumFor(largest, plan.Tolerance, n);
    rounding += quanta[j] / 2;
  }
  if (rounding > plan.Tolerance / 4) {
    throw TFitFailure(BodyText(static_cast<std::uint32_t>(plan.Body)) +
                      ": coefficients too large for 32 bits");
  }
  return quanta;
}

// One body fitted and encoded: the quanta, then per span the three constant
// terms as doubles and the other coefficients as 32-bit multiples of them.
TBodyOut FitBody(const TFitPlan& plan, unsigned threads) {
  const auto [span, n] = ChooseSpan(plan);
  const auto spans = static_cast<std::uint32_t>(plan.Length / span);
  std::vector<TSpanFit> fits(spans);
  std::vector<double> errors(spans);
  FitSpans(plan, span, n, threads, fits, errors);
  const std::vector<double> quanta = QuantaOf(plan, n, fits);
  const double worst = *std::max_element(errors.begin(), errors.end());
  TBodyOut out;
  out.Meta = {static_cast<std::uint32_t>(plan.Body), span, n, spans, plan.First, worst, 0};
  for (std::uint32_t j = 1; j < n; ++j) Put(out.Data, quanta[j]);
  for (const TSpanFit& f : fits) {
    for (int c = 0; c < 3; ++c) Put(out.Data, f.C[c][0]);
    for (int c = 0; c < 3; ++c) {
      for (std::uint32_t j = 1; j < n; ++j) {
        Put(out.Data, static_cast<std::int32_t>(std::llround(f.C[c][j] / quanta[j])));
      }
    }
  }
  std::printf(
      "body %u: %u-day spans, %u coefficients, %zu bytes, fit error %.3g AU (%.2g of the "
      "tolerance)\n",
      out.Meta.Body, span, n, out.Data.size(), worst, worst / plan.Tolerance);
  if (worst > plan.Tolerance)
    throw TFitFailure(BodyText(out.Meta.Body) + ": a span exceeds the tolerance");
  return out;
}

// The whole file: header, body table, the bodies' blocks in order.
std::vector<unsigned char> FileImage(std::vector<TBodyOut>& bodies) {
  std::vector<unsigned char> data;
  std::uint64_t offset = 8 + 4 + 4 + 8 + 8 + bodies.size() * (4 * 4 + 8 + 8 + 8);
  for (TBodyOut& b : bodies) {
    b.Meta.Offset = offset;
    offset += b.Data.size();
    data.insert(data.end(), b.Data.begin(), b.Data.end());
  }
  std::vector<unsigned char> file;
  file.insert(file.end(), {'O', 'R', 'M', 'I', 'C', 'H', 'B', '1'});
  Put(file, std::uint32_t{1});
  Put(file, static_cast<std::uint32_t>(bodies.size()));
  Put(file, FirstDay);
  Put(file, ChebyshevChecksum(data));
  for (const TBodyOut& b : bodies) {
    Put(file, b.Meta.Body);
    Put(file, b.Meta.SpanDays);
    Put(file, b.Meta.Coefficients);
    Put(file, b.Meta.Spans);
    Put(file, b.Meta.FirstDay);
    Put(file, b.Meta.FitError);
    Put(file, b.Meta.Offset);
  }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// Reads the image back as the program will, then writes it.
void WriteChecked(const std::vector<unsigned char>& file, const char* path) {
  const TChebyshevStore check(file);
  if (!check.Valid()) throw TFitFailure("written file does not read back: " + check.Error());
  std::FILE* f = std::fopen(path, "wb");
  const bool written = f != nullptr && std::fwrite(file.data(), 1, file.size(), f) == file.size();
  if (f == nullptr || std::fclose(f) != 0 || !written) {
    throw TFitFailure(std::string("cannot write ") + path);
  }
  std::printf("%zu bytes written\n", file.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s output.bin de405-table-folder\n", argv[0]);
    return 2;
  }
  const de405::TTable table(argv[2]);
  if (!table.Error().empty()) {
    std::fprintf(stderr, "DE405: %s\n", table.Error().c_str());
    return 1;
  }
  Jpl = &table;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
  try {
    std::vector<TBodyOut> bodies;
    for (const TFitPlan& plan : Plans()) bodies.push_back(FitBody(plan, threads));
    WriteChecked(FileImage(bodies), argv[1]);
  } catch (const TFitFailure& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
