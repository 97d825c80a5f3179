#pragma once
// Search requests (the search groups of one calculation) and the interval
// driver that runs a request's crossing tests between two grid samples.
#include <array>
#include <cstdint>
#include <tuple>

#include "search/bit_set.h"
#include "search/event.h"
#include "search/sample.h"

namespace ormi {

struct TChartRecord;
struct TPhenomenaOptions;

struct TAspectRequestPart : TAspectFields {
  TPointSet Aspects;      // aspect numbers 1..24 to test
  TPointSet Candidates2;  // slots tried as the second body
};

// One search group. The same layout, narrowed to one event, serves as the
// description record of the event texts (there Origin is carried along).
struct TSearchRequest {
  std::uint8_t Mode = 1;
  std::uint8_t Origin = 0;
  std::uint8_t Visible = 0;
  std::uint8_t Kind = ekIngress;
  std::uint8_t Chart1 = TransitChartSource;
  TPointSet Candidates1;  // slots tried as the first body
  TIngressPart IngressPart;
  TStationPart StationPart;
  TAspectRequestPart AspectPart;
};

// The union of the checked aspect groups: Ptolemy {1..5}, {6, 7}, {8, 9}, {10, 12}.
TPointSet ChosenAspectSet(const TPhenomenaOptions& options);

// The four groups of a calculation in the order they run. NatalTransit is
// absent (Run false) when its box is unchecked; the others always run.
struct TSearchGroups {
  bool RunNatalTransit = false;
  TSearchRequest NatalTransit;
  TSearchRequest TransitTransit;
  TSearchRequest Ingresses;
  TSearchRequest Stations;
};
TSearchGroups BuildSearchGroups(const TPhenomenaOptions& options);

// The samples around one interval [t_i, t_i + step]: i - 1, i, i + 1, i + 2.
struct TSampleWindow {
  const TPositionSample& Before;  // i - 1
  const TPositionSample& Start;   // i
  const TPositionSample& End;     // i + 1
  const TPositionSample& After;   // i + 2
};

// Runs the request's candidates over the interval from `moment` (t_i) to
// moment + stepDays and adds what is found to the list; returns the number
// found (including any the full list refused).
int SearchInterval(const TSearchRequest& request, const TSampleWindow& samples,
                   const TChartRecord& natal, TSingleEventsList& list, double stepDays,
                   TMoment moment);

// How far each of the searched slots 0..9 travels over the sample table,
// built once per table, for skipping the intervals where a pair of bodies
// cannot reach any of its aspects.
struct TSampleTravel {
  // Travel[b][k]: the sum over intervals m < k of slot b's motion bound
  // between samples m and m + 1 (degrees, with a margin for rounding).
  std::array<std::array<double, SampleCount>, 10> Travel{};
  // Whether every longitude of the slot is on the circle, [0, 360).
  std::array<bool, 10> OnCircle{};
};
void MeasureSampleTravel(const TSampleTable& samples, TSampleTravel& out);

// One search group's state over consecutive intervals: for each pair of an
// aspect group, and each body of the ingress group, the first interval it
// has to be tested in again. A pair whose separation is farther from every
// aspect than the two bodies travel before interval j is turned away by the
// crossing test's own filter in every interval before j; a body farther from
// every sign boundary and natal cusp than it travels before j stays in its
// sign and house. Skipping them finds the same events in the same order.
struct TSearchSkips {
  const TSampleTravel* Travel = nullptr;
  std::array<std::array<int, std::tuple_size_v<decltype(TPositionSample::Lon)>>, 10> Next{};
  std::array<int, 10> NextBody{};
};

// SearchInterval for interval `interval` (t_i of the grid), skipping the
// pairs and bodies `skips` says cannot meet an event there; the intervals
// must come in ascending order for the same skips.
int SearchInterval(const TSearchRequest& request, const TSampleWindow& samples,
                   const TChartRecord& natal, TSingleEventsList& list, double stepDays,
                   TMoment moment, TSearchSkips* skips, int interval);

// True when every body of the candidate has a position: a natal body an
// enabled slot, a transit body a longitude in the sample.
bool CandidateAvailable(const TSingleEvent& candidate, const TPositionSample& sample,
                        const TChartRecord& natal);

}  // namespace ormi
