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
// computed moments around. Stride 1 computes it everywhere.
int PlanetStride(const TMonthSampleKey& key, int slot) {
  // Seen from a place, a planet's parallax swings with the day; a cubic
  // over hours would not follow it, so such samples are all computed.
  if (key.TopocentricPositions != 0) return 1;
  return slot <= MarsSlot ? InnerPlanetStride : OuterPlanetStride;
}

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

// The longitude at grid index i from four computed ones, by Lagrange's cubic
// over the unwrapped arcs from the first, reduced to 0..360.
double Interpolated(const std::array<int, 4>& at, const std::array<double, 4>& lon, int i) {
  for (double v : lon)
    if (v == NoValue) return NoValue;
  std::array<double, 4> y{};
  y[0] = 0;
  for (std::size_t k = 1; k < 4; ++k) y[k] = y[k - 1] + SignedArc(lon[k - 1], lon[k]);
  double sum = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    double w = 1;
    for (std::size_t j = 0; j < 4; ++j)
      if (j != k) w *= double(i - at[j]) / double(at[k] - at[j]);
    sum += w * y[k];
  }
  return ModReal(360, static_cast<long double>(lon[0]) + sum);
}

// The key's samples [from, to), the planets where their stride falls and
// the Sun and the Moon everywhere (every chart computes those two); the
// planets' places elsewhere are left for FillPlanets.
void ComputeChartsOfRange(const TMonthSampleKey& key, const TSampleGrid& grid,
                          TSampleTable& samples, std::vector<double>& planetLon, int from, int to) {
  TCalcContext context = ContextOf(key);
  const TChartRecord full = TransitChart(key);
  TChartRecord transit = full;
  for (int i = from; i < to; ++i) {
    for (int slot = MercurySlot; slot <= PlutoSlot; ++slot) {
      const bool computed = IsComputedMoment(i, PlanetStride(key, slot));
      transit.Enabled[std::size_t(slot)] = computed ? full.Enabled[std::size_t(slot)] : 0;
    }
    transit.Moment = grid.At(i);
    ComputeChartPlacesAt(context, transit, ChartFromMoment);
    StoreSample(transit, samples[std::size_t(i)]);
    for (int slot = MercurySlot; slot <= PlutoSlot; ++slot)
      planetLon[std::size_t(i * PlanetCount + slot - MercurySlot)] = transit.Lon[std::size_t(slot)];
  }
}

// The planets' longitudes of samples [from, to) that were not computed,
// from those that were.
void FillPlanets(const TMonthSampleKey& key, TSampleTable& samples,
                 const std::vector<double>& planetLon, int from, int to) {
  for (int slot = MercurySlot; slot <= PlutoSlot; ++slot) {
    const int stride = PlanetStride(key, slot);
    if (stride == 1) continue;
    const std::size_t column = std::size_t(slot - MercurySlot);
    for (int i = from; i < to; ++i) {
      if (IsComputedMoment(i, stride)) continue;
      const std::array<int, 4> at = Neighbours(i, stride);
      std::array<double, 4> lon{};
      for (std::size_t k = 0; k < 4; ++k)
        lon[k] = planetLon[std::size_t(at[k] * PlanetCount) + column];
      StoreReal48(Interpolated(at, lon, i), samples[std::size_t(i)].Lon[std::size_t(slot)]);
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
  // The planets' computed longitudes in full precision, row i for sample i,
  // for the cubic between them.
  // Kept by the thread between calculations (a worker's own buffer); the
  // parts' threads read this thread's through the reference.
  thread_local std::vector<double> kept;
  std::vector<double>& planetLon = kept;
  planetLon.assign(std::size_t(SampleCount * PlanetCount), NoValue);
  auto bound = [threads](int part) { return SampleCount * part / threads; };
  if (threads == 1) {
    ComputeChartsOfRange(key, grid, samples, planetLon, 0, SampleCount);
    FillPlanets(key, samples, planetLon, 0, SampleCount);
    return;
  }
  RunParts(threads, [&](int part) {
    ComputeChartsOfRange(key, grid, samples, planetLon, bound(part), bound(part + 1));
  });
  RunParts(threads,
           [&](int part) { FillPlanets(key, samples, planetLon, bound(part), bound(part + 1)); });
}

void ComputeMonthSamplesEverywhere(const TMonthSampleKey& key, TSampleTable& samples) {
  ComputeRange(key, SampleGridOf(key), samples, 0, SampleCount);
}

int MonthSampleBodyPlaces(const TMonthSampleKey& key) {
  int places = 2 * SampleCount;  // the Sun and the Moon
  for (int slot = MercurySlot; slot <= PlutoSlot; ++slot)
    for (int i = 0; i < SampleCount; ++i) places += IsComputedMoment(i, PlanetStride(key, slot));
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
