#include "month/month_samples.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <thread>
#include <vector>

#include "astro/calc_context.h"
#include "astro/chart.h"
#include "astro/chart_record.h"

namespace ormi {

namespace {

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

// Samples [from, to) of the key, in a context of their own.
void ComputeRange(const TMonthSampleKey& key, const TSampleGrid& grid, TSampleTable& samples,
                  int from, int to) {
  TCalcContext context;
  context.ApparentPositions = key.ApparentPositions;
  context.TopocentricPositions = key.TopocentricPositions;
  context.MeanNode = key.MeanNode;
  context.Ephemeris = key.Ephemeris;
  context.DeltaT = key.DeltaT;
  TChartRecord transit = TransitChart(key);
  for (int i = from; i < to; ++i) {
    transit.Moment = grid.At(i);
    ComputeChartPlacesAt(context, transit, ChartFromMoment);  // a sample keeps the places alone
    samples[std::size_t(i)] = MakeSample(transit);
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
  if (threads == 1) {
    ComputeRange(key, grid, samples, 0, SampleCount);
    return;
  }
  auto bound = [threads](int part) { return SampleCount * part / threads; };
  RunParts(threads,
           [&](int part) { ComputeRange(key, grid, samples, bound(part), bound(part + 1)); });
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
