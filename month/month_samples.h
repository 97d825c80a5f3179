#pragma once
// The month search's 950 samples as a value of what they depend on, and a
// cache of recent sample tables shared by every calculation of a process.
//
// A sample holds the transit places of the bodies at one moment of the
// month's grid. They depend on the grid's window (calendar month and current
// zone), on the options of the places (apparent, topocentric, mean node) and
// on whether the Sun and the Moon are among the enabled slots (an enabled
// slot is shifted to the observer and reduced to 0..360). The place enters
// only through the topocentric shift: geocentric samples are the same for
// every birth place, and no sample holds a house cusp (house ingresses read
// the natal chart's cusps), so the house system does not enter at all.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "astro/calc_context.h"
#include "month/form_values.h"
#include "search/sample.h"

namespace ormi {

struct TMonthSampleKey {
  TMoment WindowStart = 0;  // the grid: its first and last sample's moment
  TMoment WindowEnd = 0;
  double Latitude = 0;  // packed D.MM of the observer; 0 for geocentric places
  double Longitude = 0;
  std::uint8_t ApparentPositions = 0;
  std::uint8_t TopocentricPositions = 0;
  std::uint8_t MeanNode = 0;
  std::uint8_t SunAndMoon = 0;  // 1: slots 0 and 1 are enabled (any aspect or ingress asked for)
  TEphemerisMode Ephemeris = TEphemerisMode::Classic;
  TDeltaTRule DeltaT = TDeltaTRule::Classic;

  // Equal keys give bit-for-bit equal samples: the moments and places
  // compare by their bits.
  bool operator==(const TMonthSampleKey& other) const;
};

struct TMonthSampleKeyHash {
  std::size_t operator()(const TMonthSampleKey& key) const;
};

// The key of a reading's samples.
TMonthSampleKey MonthSampleKey(const TFormReading& reading);

// The grid the key's samples lie on.
TSampleGrid SampleGridOf(const TMonthSampleKey& key);

// The key's samples into the caller's table (about 1 MB). threads > 1 splits
// the moments among that many threads, each with its own calculation
// context; the samples are the same for any number.
//
// Each body is computed at the step its motion needs: the Sun and the Moon
// at every moment of the grid (every chart computes those two anyway),
// Mercury, Venus and Mars every InnerPlanetStride-th moment, Jupiter to
// Pluto every OuterPlanetStride-th (and each at the grid's last moment);
// between, a planet's longitude is the cubic through the four computed
// moments around, which over those steps is within 1e-7 degree of the
// computed place (a few 1e-6 where the time scale's table has a kink, near
// 1900: seconds of an event's time). Seen from a place (topocentric), a
// planet's parallax swings with the day, which the cubic would not follow:
// its geocentric longitude, latitude and distance are read between the same
// computed moments and shifted to the observer at every moment, as the
// chart shifts a computed place. A sample holds the longitudes alone, all
// the search reads; its other arrays are left empty.
void ComputeMonthSamples(const TMonthSampleKey& key, TSampleTable& samples, int threads = 1);
inline constexpr int InnerPlanetStride = 4;
inline constexpr int OuterPlanetStride = 16;
// Every body computed at every moment: the reference the strides are
// measured against.
void ComputeMonthSamplesEverywhere(const TMonthSampleKey& key, TSampleTable& samples);
// Body places ComputeMonthSamples computes for the key (SampleCount times
// the ten bodies when every moment is computed); geocentric or topocentric
// alike.
int MonthSampleBodyPlaces(const TMonthSampleKey& key);

// The threads one month's samples and search are worth sharing among on
// this machine, for a process that computes one month: its cores, at most 8
// (beyond that a part is too small to pay for its thread).
int OneMonthThreads();

// Runs run(0) .. run(parts - 1), part 0 on the calling thread and each other
// on a thread of its own, and returns when all are done; the first part's
// exception (in part order) is rethrown then.
void RunParts(int parts, const std::function<void(int part)>& run);

// Recently computed sample tables, least recently used out, shared by the
// calculations of every thread. A table is computed outside the lock by the
// first calculation that asks for its key; one that asks for the same key
// meanwhile waits for that table rather than computing its own. Tables are
// handed out read-only and never copied: a table dropped from the cache
// lives on until the last calculation reading it is done.
class TMonthSampleCache {
 public:
  // At most capacityBytes of tables are kept (a table is about 1 MB); 0
  // keeps none, so that every calculation computes its own.
  explicit TMonthSampleCache(std::size_t capacityBytes);
  TMonthSampleCache(const TMonthSampleCache&) = delete;
  TMonthSampleCache& operator=(const TMonthSampleCache&) = delete;

  // The key's samples, from the cache or computed now.
  std::shared_ptr<const TSampleTable> Samples(const TMonthSampleKey& key);

  struct TStats {
    std::uint64_t Hits = 0;    // tables found ready
    std::uint64_t Waits = 0;   // tables found while another calculation computed them
    std::uint64_t Misses = 0;  // tables computed
    std::size_t Entries = 0;   // tables kept now (or being computed)
    std::size_t Capacity = 0;  // tables kept at most
  };
  TStats Stats() const;

 private:
  using TLru = std::list<TMonthSampleKey>;  // most recently used first
  struct TEntry {
    std::shared_future<std::shared_ptr<const TSampleTable>> Table;
    TLru::iterator Use;    // the key's place in Lru_
    std::uint64_t Serial;  // which calculation filled it
  };

  mutable std::mutex Mutex_;
  std::size_t Capacity_;
  TLru Lru_;
  std::unordered_map<TMonthSampleKey, TEntry, TMonthSampleKeyHash> Entries_;
  TStats Counts_;
  std::uint64_t NextSerial_ = 0;
};

}  // namespace ormi
