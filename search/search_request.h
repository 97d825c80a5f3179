#pragma once
// Search requests (the search groups of one calculation) and the interval
// driver that runs a request's crossing tests between two grid samples.
#include <array>
#include <cstdint>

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
  const PositionSample& Before;  // i - 1
  const PositionSample& Start;   // i
  const PositionSample& End;     // i + 1
  const PositionSample& After;   // i + 2
};

// Runs the request's candidates over the interval from `moment` (t_i) to
// moment + stepDays and adds what is found to the list; returns the number
// found (including any the full list refused).
int SearchInterval(const TSearchRequest& request, const TSampleWindow& samples,
                   const TChartRecord& natal, TSingleEventsList& list, double stepDays,
                   TMoment moment);

// True when every body of the candidate has a position: a natal body an
// enabled slot, a transit body a longitude in the sample.
bool CandidateAvailable(const TSingleEvent& candidate, const PositionSample& sample,
                        const TChartRecord& natal);

}  // namespace ormi
