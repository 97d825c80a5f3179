#pragma once
// The event record of the month search and the list that owns the events of
// one calculation.
#include <cstdint>
#include <vector>

#include "search/bit_set.h"
#include "util/moment.h"

namespace ormi {

// Event kinds.
inline constexpr std::uint8_t ekIngress = 0;
inline constexpr std::uint8_t ekStation = 1;
inline constexpr std::uint8_t ekAspect = 2;

// Chart sources of a body.
inline constexpr std::uint8_t NatalChartSource = 0;    // fixed positions of the birth chart
inline constexpr std::uint8_t TransitChartSource = 1;  // the month's moving positions

// Station bits.
inline constexpr int StationDirect = 0;      // the body turns direct
inline constexpr int StationRetrograde = 1;  // the body turns retrograde

// A restriction on one body of an aspect (53 bytes); all zero is none, and
// the system never sets one.
struct TBodyFilter {
  TBitSet<16> Signs;
  TBitSet<16> Houses;
  TBitSet<16> RuledSigns;
  std::uint8_t HouseSource = 0;
  std::uint8_t RulerSource = 0;
  std::uint8_t Motion = 0;    // 1 direct, 2 retrograde
  std::uint8_t Negation = 0;  // 1: "not ruler of"
  bool IsZero() const { return *this == TBodyFilter{}; }
  bool operator==(const TBodyFilter&) const = default;
};

struct TIngressPart {
  TPointSet HouseSet;                // template: houses 1..12 wanted; found: the house entered
  TPointSet SignSet;                 // template: signs 1..12 wanted; found: the sign entered
  std::uint8_t Coordinate = 0;       // 0 ecliptic longitude
  std::uint8_t HouseSource = 0;      // 0 houses of the natal chart
  std::uint8_t DirectionFilter = 0;  // 0 either direction, 1 forward, 2 retrograde
  bool operator==(const TIngressPart&) const = default;
};

struct TStationPart {
  std::uint8_t StationReserve = 0;
  TByteSet SpeedExtremes;  // never requested
  TByteSet Stations;       // bit StationDirect, StationRetrograde
  std::uint8_t Coordinate = 0;
  bool operator==(const TStationPart&) const = default;
};

// The fields an aspect event shares with the aspect part of its request.
struct TAspectFields {
  TBodyFilter Filter1;
  std::uint8_t Chart2 = 0;  // source of the second body
  TBodyFilter Filter2;
  TByteSet AspectPhases;  // bit 0 applying, bit 1 separating
  double Orb = 0;         // read only by the event text
  std::uint8_t Coordinate = 0;
  std::uint8_t DirectionFilter = 0;
  std::uint8_t Harmonic = 1;
  std::uint8_t Progressed = 0;
  bool operator==(const TAspectFields&) const = default;
};

struct TAspectPart : TAspectFields {
  std::uint8_t Aspect = 0;  // 1..24, the aspect table's numbers
  std::uint8_t Body2 = 0;   // slot 0..39
  bool operator==(const TAspectPart&) const = default;
};

// One event (or a search's template of one), a flat value record. Kind tells
// which of the three parts is meaningful; the others stay at their defaults.
// (They are kept side by side rather than overlaid, so that reading a record
// of any kind is always well defined.)
struct TSingleEvent {
  std::uint8_t Mode = 1;  // 1: found by a search for a crossing
  TMoment Moment = NoValue;
  std::uint8_t Origin = 0;
  std::uint8_t Visible = 0;  // 1: written into the calendar
  std::uint8_t Kind = ekIngress;
  std::uint8_t Chart1 = TransitChartSource;
  std::uint8_t Body1 = 0;  // slot 0..39
  TIngressPart IngressPart;
  TStationPart StationPart;
  TAspectPart AspectPart;
  bool operator==(const TSingleEvent&) const = default;
};

// The events of one calculation in list order, at most MaxEvents of them.
class TSingleEventsList {
 public:
  static constexpr int MaxEvents = 380000;

  // Appends a copy; false when the list is full or no memory is left.
  bool Add(const TSingleEvent& event);
  // The event at 0 <= index < GetCount(); an index outside gives a default record.
  TSingleEvent GetEvent(int index) const;
  const TSingleEvent& operator[](int index) const {
    return Events_[static_cast<std::size_t>(index)];
  }
  TSingleEvent& operator[](int index) { return Events_[static_cast<std::size_t>(index)]; }
  int GetCount() const { return static_cast<int>(Events_.size()); }
  // Ascending moments; equal moments keep their order, NoValue comes last.
  void SortByMoment();
  void Clear() { Events_.clear(); }

 private:
  std::vector<TSingleEvent> Events_;
};

}  // namespace ormi
