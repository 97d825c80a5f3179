#include "month/month_samples.h"

#include <algorithm>
#include <array>
#include <bit>
#include <exception>
#include <thread>
#include <vector>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "astro/chart_record.h"
#include "astro/coordinates.h"
#include "astro/ephemeris.h"
#include "util/angles.h"

namespace ormi {

namespace {

constexpr int PlanetCount = PlutoSlot - MercurySlot + 1;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  // splitmix64's finaliser over the running value.
  std::uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The chart the samples are computed in: the key's place and the bodies the
// phenomena need; every other field is either not read by the computation
// or not kept in a sample.
TChartRecord TransitChart(const TMonthSampleKey& key) {
  TChartRecord transit;
  transit.Latitude = key.Latitude;
  transit.Longitude = key.Longitude;
  for (int slot = 0; slot < SlotCount; ++slot) {
    const bool wanted =
        (key.SunAndMoon != 0 && slot <= PlutoSlot) || (slot >= MercurySlot && slot <= PlutoSlot);
    transit.Enabled[std::size_t(slot)] = wanted && IsAllowedSlot(slot) ? 1 : 0;
  }
  return transit;
}

// The sample of a computed chart: its longitudes, which are all the search
// reads; the other arrays stay empty (converting them was a fifth of the
// samples' time).
void StoreSample(const TChartRecord& chart, TPositionSample& sample) {
  sample = TPositionSample{};
  for (std::size_t k = 0; k < sample.Lon.size(); ++k) StoreReal48(chart.Lon[k], sample.Lon[k]);
}

TCalcContext ContextOf(const TMonthSampleKey& key) {
  TCalcContext context;
  context.ApparentPositions = key.ApparentPositions;
  context.TopocentricPositions = key.TopocentricPositions;
  context.MeanNode = key.MeanNode;
  context.Ephemeris = key.Ephemeris;
  context.DeltaT = key.DeltaT;
  return context;
}

// Samples [from, to) of the key, every body computed at every moment, in a
// context of their own.
void ComputeRange(const TMonthSampleKey& key, const TSampleGrid& grid, TSampleTable& samples,
                  int from, int to) {
  TCalcContext context = ContextOf(key);
  TChartRecord transit = TransitChart(key);
  for (int i = from; i < to; ++i) {
    transit.Moment = grid.At(i);
    ComputeChartPlacesAt(context, transit, ChartFromMoment);  // a sample keeps the places alone
    StoreSample(transit, samples[std::size_t(i)]);
  }
}

// The planets' sampling: a planet is computed every Stride-th moment of the
// grid (and at the last), and read between by a cubic through the four
// computed moments around.
int PlanetStride(int slot) { return slot <= MarsSlot ? InnerPlanetStride : OuterPlanetStride; }

// What the planets' reading between computed moments needs, row i for
// sample i, kept by the thread between calculations (a worker's own
// buffers). Seen from a place, a planet's parallax swings with the day, which
// a cubic over hours would not follow: its geocentric place is read between
// and shifted to the observer at every moment, with that moment's sidereal
// time and obliquity.
struct TPlanetRows {
  std::vector<double> Lon, Lat, Distance;  // SampleCount x PlanetCount, geocentric when topocentric
  std::vector<double> Sidereal, Obliquity;  // per moment, degrees; topocentric only

  void Reset(bool topocentric) {
    const std::size_t n = std::size_t(SampleCount * PlanetCount);
    Lon.assign(n, NoValue);
    Lat.assign(topocentric ? n : 0, NoValue);
    Distance.assign(topocentric ? n : 0, NoValue);
    Sidereal.assign(topocentric ? std::size_t(SampleCount) : 0, 0);
    Obliquity.assign(topocentric ? std::size_t(SampleCount) : 0, 0);
  }
};

std::size_t Cell(int i, int slot) { return std::size_t(i * PlanetCount + slot - MercurySlot); }

bool IsComputedMoment(int i, int stride) { return i % stride == 0 || i == SampleCount - 1; }

// The computed moments around the interval of sample i of a body sampled
// every `stride`: four grid indexes, two before or at i and two after, kept
// inside the grid (one-sided at its ends).
std::array<int, 4> Neighbours(int i, int stride) {
  const int last = SampleCount - 1;
  const int lastNode = (last / stride) * stride;  // the last multiple; `last` follows it
  auto node = [&](int n) { return n * stride > lastNode ? last : n * stride; };
  const int nodeCount = lastNode / stride + 1 + (lastNode != last ? 1 : 0);
  int first = std::min(i / stride, nodeCount - 2) - 1;  // the node before the interval's
  first = std::clamp(first, 0, nodeCount - 4);
  return {node(first), node(first + 1), node(first + 2), node(first + 3)};
}

// Lagrange's cubic through (at[k], y[k]) at grid index i.
double Cubic(const std::array<int, 4>& at, const std::array<double, 4>& y, int i) {
  double sum = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    double w = 1;
    for (std::size_t j = 0; j < 4; ++j)
      if (j != k) w *= double(i - at[j]) / double(at[k] - at[j]);
    sum += w * y[k];
  }
  return sum;
}

bool AllKnown(const std::array<double, 4>& v) {
  return std::none_of(v.begin(), v.end(), [](double x) { return x == NoValue; });
}

// The longitude at grid index i from four computed ones, by the cubic over
// the unwrapped arcs from the first, reduced to 0..360.
double Interpolated(const std::array<int, 4>& at, const std::array<double, 4>& lon, int i) {
  if (!AllKnown(lon)) return NoValue;
  std::array<double, 4> y{};
  y[0] = 0;
  for (std::size_t k = 1; k < 4; ++k) y[k] = y[k - 1] + SignedArc(lon[k - 1], lon[k]);
  return ModReal(360, static_cast<long double>(lon[0]) + Cubic(at, y, i));
}

// A latitude or distance at grid index i from four computed ones.
double InterpolatedValue(const std::array<int, 4>& at, const std::array<double, 4>& v, int i) {
  return AllKnown(v) ? Cubic(at, v, i) : NoValue;
}

// The key's samples [from, to), the planets where their stride falls and
// the Sun and the Moon everywhere (every chart computes those two); the
// planets' places elsewhere are left for FillPlanets. Seen from a place, the
// chart is computed geocentric: the Sun and the Moon are shifted to the
// observer here, the planets by FillPlanets, each as the chart would shift
// it, with the moment's sidereal time and obliquity.
void ComputeChartsOfRange(const TMonthSampleKey& key, const TSampleGrid& grid,
                          TSampleTable& samples, TPlanetRows& rows, int from, int to) {
  TCalcContext context = ContextOf(key);
  const bool topocentric = key.TopocentricPositions != 0;
  context.TopocentricPositions = 0;
  const TChartRecord full = TransitChart(key);
  TChartRecord transit = full;
  const double longitude = LongitudeOfChart(full), latitude = LatitudeOfChart(full);
  for (int i = from; i < to; ++i) {
    for (int slot = MercurySlot; slot <= PlutoSlot; ++slot) {
      const bool computed = IsComputedMoment(i, PlanetStride(slot));
      transit.Enabled[std::size_t(slot)] = computed ? full.Enabled[std::size_t(slot)] : 0;
    }
    const TMoment moment = grid.At(i);
    transit.Moment = moment;
    ComputeChartPlacesAt(context, transit, ChartFromMoment);
    for (int slot = MercurySlot; slot <= PlutoSlot; ++slot)
      rows.Lon[Cell(i, slot)] = transit.Lon[std::size_t(slot)];
    if (topocentric) {
      const double sidereal = static_cast<double>(SiderealTime(context, longitude, moment) * 15.0L);
      const double obliquity = TrueObliquity(context, moment);
      rows.Sidereal[std::size_t(i)] = sidereal;
      rows.Obliquity[std::size_t(i)] = obliquity;
      for (int slot = MercurySlot; slot <= PlutoSlot; ++slot) {
        rows.Lat[Cell(i, slot)] = transit.Lat[std::size_t(slot)];
        rows.Distance[Cell(i, slot)] = transit.Distance[std::size_t(slot)];
      }
      for (int slot : {SunSlot, MoonSlot}) {
        const std::size_t k = std::size_t(slot);
        if (transit.Enabled[k] == 0 || transit.Lon[k] == NoValue || transit.Lat[k] == NoValue ||
            transit.Distance[k] == NoValue)
          continue;
        transit.Lon[k] = TopocentricShiftAt(transit.Lon[k], transit.Lat[k], transit.Distance[k],
                                            sidereal, obliquity, latitude)
                             .Lon;
      }
    }
    StoreSample(transit, samples[std::size_t(i)]);
  }
}

// The planets' longitudes of samples [from, to) that were not computed,
// from those that were; seen from a place, every moment's, shifted to the
// observer as the chart shifts a computed place.
void FillPlanets(const TMonthSampleKey& key, TSampleTable& samples, const TPlanetRows& rows,
                 int from, int to) {
  const bool topocentric = key.TopocentricPositions != 0;
  const double latitude = LatitudeOfChart(TransitChart(key));
  for (int slot = MercurySlot; slot <= PlutoSlot; ++slot) {
    const int stride = PlanetStride(slot);
    for (int i = from; i < to; ++i) {
      const bool computed = IsComputedMoment(i, stride);
      if (computed && !topocentric) continue;
      double lon = rows.Lon[Cell(i, slot)];
      double lat = topocentric ? rows.Lat[Cell(i, slot)] : NoValue;
      double distance = topocentric ? rows.Distance[Cell(i, slot)] : NoValue;
      if (!computed) {
        const std::array<int, 4> at = Neighbours(i, stride);
        std::array<double, 4> v{};
        for (std::size_t k = 0; k < 4; ++k) v[k] = rows.Lon[Cell(at[k], slot)];
        lon = Interpolated(at, v, i);
        if (topocentric) {
          for (std::size_t k = 0; k < 4; ++k) v[k] = rows.Lat[Cell(at[k], slot)];
          lat = InterpolatedValue(at, v, i);
          for (std::size_t k = 0; k < 4; ++k) v[k] = rows.Distance[Cell(at[k], slot)];
          distance = InterpolatedValue(at, v, i);
        }
      }
      if (topocentric && lon != NoValue && lat != NoValue && distance != NoValue) {
        lon = TopocentricShiftAt(lon, lat, distance, rows.Sidereal[std::size_t(i)],
                                 rows.Obliquity[std::size_t(i)], latitude)
                  .Lon;
      }
      StoreReal48(lon, samples[std::size_t(i)].Lon[std::size_t(slot)]);
    }
  }
}

}  // namespace

bool TMonthSampleKey::operator==(const TMonthSampleKey& o) const {
  return Bits(WindowStart) == Bits(o.WindowStart) && Bits(WindowEnd) == Bits(o.WindowEnd) &&
         Bits(Latitude) == Bits(o.Latitude) && Bits(Longitude) == Bits(o.Longitude) &&
         ApparentPositions == o.ApparentPositions &&
         TopocentricPositions == o.TopocentricPositions && MeanNode == o.MeanNode &&
         SunAndMoon == o.SunAndMoon && Ephemeris == o.Ephemeris && DeltaT == o.DeltaT;
}

std::size_t TMonthSampleKeyHash::operator()(const TMonthSampleKey& k) const {
  std::uint64_t h = 0;
  for (double x : {k.WindowStart, k.WindowEnd, k.Latitude, k.Longitude}) h = Mix(h, Bits(x));
  h = Mix(h, std::uint64_t(k.ApparentPositions) | std::uint64_t(k.TopocentricPositions) << 8 |
                 std::uint64_t(k.MeanNode) << 16 | std::uint64_t(k.SunAndMoon) << 24 |
                 std::uint64_t(k.Ephemeris) << 32 | std::uint64_t(k.DeltaT) << 40);
  return static_cast<std::size_t>(h);
}

TMonthSampleKey MonthSampleKey(const TFormReading& r) {
  TCalcContext context;
  ApplyCalcOptions(r, context);
  const TSampleGrid grid = MonthSampleGrid(r.CalendarYear, r.CalendarMonth, r.CurrentZone);
  TMonthSampleKey key;
  key.WindowStart = grid.WindowStart;
  key.WindowEnd = grid.WindowEnd;
  key.ApparentPositions = context.ApparentPositions;
  key.TopocentricPositions = context.TopocentricPositions;
  key.MeanNode = context.MeanNode;
  key.Ephemeris = context.Ephemeris;
  key.DeltaT = context.DeltaT;
  if (key.TopocentricPositions != 0) {
    // The samples are seen from the birth place, as the month-start chart is.
    key.Latitude = r.Latitude;
    key.Longitude = r.Longitude;
  }
  const TPhenomenaOptions& p = r.Phenomena;
  key.SunAndMoon = p.NatalTransit || p.TransitTransit || p.SignIngress || p.HouseIngress ? 1 : 0;
  return key;
}

TSampleGrid SampleGridOf(const TMonthSampleKey& key) {
  TSampleGrid grid;
  grid.WindowStart = key.WindowStart;
  grid.WindowEnd = key.WindowEnd;
  return grid;
}

void ComputeMonthSamples(const TMonthSampleKey& key, TSampleTable& samples, int threads) {
  const TSampleGrid grid = SampleGridOf(key);
  threads = std::clamp(threads, 1, SampleCount / 16);
  // The planets' computed places in full precision, for the cubic between
  // them: this thread's buffers, which the parts' threads fill and read
  // through the reference.
  thread_local TPlanetRows kept;
  TPlanetRows& rows = kept;
  rows.Reset(key.TopocentricPositions != 0);
  auto bound = [threads](int part) { return SampleCount * part / threads; };
  if (threads == 1) {
    ComputeChartsOfRange(key, grid, samples, rows, 0, SampleCount);
    FillPlanets(key, samples, rows, 0, SampleCount);
    return;
  }
  RunParts(threads, [&](int part) {
    ComputeChartsOfRange(key, grid, samples, rows, bound(part), bound(part + 1));
  });
  RunParts(threads,
           [&](int part) { FillPlanets(key, samples, rows, bound(part), bound(part + 1)); });
}

void ComputeMonthSamplesEverywhere(const TMonthSampleKey& key, TSampleTable& samples) {
  ComputeRange(key, SampleGridOf(key), samples, 0, SampleCount);
}

int MonthSampleBodyPlaces(const TMonthSampleKey&) {
  int places = 2 * SampleCount;  // the Sun and the Moon
  for (int slot = MercurySlot; slot <= PlutoSlot; ++slot)
    for (int i = 0; i < SampleCount; ++i) places += IsComputedMoment(i, PlanetStride(slot));
  return places;
}

int OneMonthThreads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void RunParts(int parts, const std::function<void(int part)>& run) {
  std::vector<std::exception_ptr> errors(std::size_t(std::max(parts, 1)));
  auto guarded = [&](int part) {
    try {
      run(part);
    } catch (...) {
      errors[std::size_t(part)] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(errors.size());
    for (int part = 1; part < parts; ++part) helpers.emplace_back(guarded, part);
    guarded(0);
  }  // every helper joined
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

TMonthSampleCache::TMonthSampleCache(std::size_t capacityBytes)
    : Capacity_(capacityBytes / sizeof(TSampleTable)) {
  Counts_.Capacity = Capacity_;
}

std::shared_ptr<const TSampleTable> TMonthSampleCache::Samples(const TMonthSampleKey& key) {
  std::promise<std::shared_ptr<const TSampleTable>> promise;
  std::uint64_t serial = 0;
  {
    std::unique_lock lock(Mutex_);
    if (auto it = Entries_.find(key); it != Entries_.end()) {
      Lru_.splice(Lru_.begin(), Lru_, it->second.Use);
      const auto table = it->second.Table;
      const bool ready = table.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      ++(ready ? Counts_.Hits : Counts_.Waits);
      lock.unlock();
      return table.get();  // waits for the calculation computing it
    }
    ++Counts_.Misses;
    if (Capacity_ > 0) {
      if (Entries_.size() >= Capacity_) {
        Entries_.erase(Lru_.back());
        Lru_.pop_back();
      }
      serial = ++NextSerial_;
      Lru_.push_front(key);
      Entries_.emplace(key, TEntry{promise.get_future().share(), Lru_.begin(), serial});
    }
  }
  // Computed without the lock: other keys are served meanwhile, and the
  // same key's callers wait on the entry's future.
  try {
    auto table = std::make_shared<TSampleTable>();
    ComputeMonthSamples(key, *table);
    std::shared_ptr<const TSampleTable> result = std::move(table);
    if (Capacity_ > 0) promise.set_value(result);
    return result;
  } catch (...) {
    if (Capacity_ > 0) {
      // The next caller tries again; those waiting now get the same error.
      std::lock_guard lock(Mutex_);
      if (auto it = Entries_.find(key); it != Entries_.end() && it->second.Serial == serial) {
        Lru_.erase(it->second.Use);
        Entries_.erase(it);
      }
      promise.set_exception(std::current_exception());
    }
    throw;
  }
}

TMonthSampleCache::TStats TMonthSampleCache::Stats() const {
  std::lock_guard lock(Mutex_);
  TStats stats = Counts_;
  stats.Entries = Entries_.size();
  return stats;
}

}  // namespace ormi
