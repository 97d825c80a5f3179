/*
 * Turns search results into short English phrases. Events are worded by kind, and their bodies go
 * through one function that marks natal positions, so transiting ones stay unmarked. A transit
 * span borrows the aspect wording by way of a temporary event, so a change to that wording shows
 * in both. Times come in as finished text and are only inserted.
 */
#include "text/description.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/names.h"

namespace ormi {

namespace {

// The single or lowest member 1..12 of a set, 0 for none.
int FirstMember(const TPointSet& set) {
  for (int k = 1; k <= 12; ++k)
    if (set.Has(k)) return k;
  return 0;
}

std::string IngressDescription(const TSingleEvent& e) {
  const TIngressPart& p = e.IngressPart;
  const int sign = FirstMember(p.SignSet);
  const int house = FirstMember(p.HouseSet);
  std::string s = ChartBodyName(e.Chart1, e.Body1) + " enters ";
  if (sign != 0) s += SignName(sign);
  if (sign != 0 && house != 0) s += " and ";
  if (house != 0) {
    // A source other than the natal chart reads as "transit".
    s += p.HouseSource == NatalChartSource ? "natal " : "transit ";
    s += HouseName(house);
  }
  // With both sets empty the sentence would otherwise stop after "enters".
  if (sign == 0 && house == 0) s += "a new sign";
  return s;
}

std::string StationDescription(const TSingleEvent& e) {
  const TByteSet& turns = e.StationPart.Stations;
  std::string s = ChartBodyName(e.Chart1, e.Body1);
  // Retrograde is tested first, so it wins if both members are set.
  if (turns.Has(StationRetrograde))
    s += " turns retrograde";
  else if (turns.Has(StationDirect))
    s += " turns direct";
  else
    s += " is stationary";
  return s;
}

std::string AspectDescription(const TSingleEvent& e) {
  const TAspectPart& p = e.AspectPart;
  const std::string_view name = AspectName(p.Aspect);
  std::string s = ChartBodyName(e.Chart1, e.Body1);
  s += ' ';
  s += name.empty() ? std::string_view("aspect") : name;
  s += ' ';
  s += ChartBodyName(p.Chart2, p.Body2);
  return s;
}

}  // namespace

std::string ChartBodyName(std::uint8_t chart, int slot) {
  return chart == NatalChartSource ? "natal " + SlotName(slot) : SlotName(slot);
}

std::string EventDescription(const TSingleEvent& e) {
  switch (e.Kind) {
    case ekIngress:
      return IngressDescription(e);
    case ekStation:
      return StationDescription(e);
    case ekAspect:
      return AspectDescription(e);
    default:
      return "event";
  }
}

std::string EclipseDescription(const TEclipse& e) {
  char magnitude[32];
  // Solar magnitudes get three decimals, the others two: 0.9876 gives 0.988 or 0.99.
  std::snprintf(magnitude, sizeof magnitude, IsSolarEclipse(e.Kind) ? "%.3f" : "%.2f", e.Magnitude);
  return std::string(EclipseName(e.Kind)) + ", magnitude " + magnitude;
}

std::string RetrogradeDescription(int slot, TRetrogradePhase phase, std::string_view until) {
  std::string s = SlotName(slot) + " " + std::string(RetrogradePhaseName(phase)) + " until ";
  s += until;
  return s;
}

std::string TransitSpanDescription(int body1, int aspect, int body2, std::string_view from,
                                   const std::vector<std::string>& exact, std::string_view until) {
  // Only the fields that AspectDescription reads are filled in; the event is never stored.
  TSingleEvent e;
  e.Kind = ekAspect;
  e.Chart1 = TransitChartSource;
  e.Body1 = static_cast<std::uint8_t>(body1);
  e.AspectPart.Aspect = static_cast<std::uint8_t>(aspect);
  e.AspectPart.Chart2 = NatalChartSource;
  e.AspectPart.Body2 = static_cast<std::uint8_t>(body2);
  std::string s = AspectDescription(e) + ": from ";
  s += from.empty() ? std::string_view("earlier") : from;
  for (std::size_t k = 0; k < exact.size(); ++k) {
    // Testing for the first before the last keeps a lone moment from getting " and ". Three read
    // ", exact a, b and c"; none adds nothing.
    s += k == 0 ? ", exact " : k + 1 == exact.size() ? " and " : ", ";
    s += exact[k];
  }
  s += ", until ";
  s += until.empty() ? std::string_view("later") : until;
  return s;
}

std::string VoidOfCourseDescription(std::string_view untilTime) {
  std::string s = "Moon void of course until ";
  s += untilTime;
  return s;
}

std::string UncertaintyText(double seconds) {
  // Written as a negation so that NaN also gives an empty text.
  if (!(seconds > 30)) return {};
  // Rounded up, so the text never understates the bound: 61 s gives 2 min. 7140 s is still 119
  // min, while 7141 s rounds to 120 and is given as 2 h.
  const double minutes = std::ceil(seconds / 60);
  if (minutes < 120) return "about +-" + std::to_string(static_cast<long long>(minutes)) + " min";
  // The cap keeps the cast to an integer in range even for an infinite bound.
  const double hours = std::min(std::ceil(seconds / 3600), 1e6);
  return "about +-" + std::to_string(static_cast<long long>(hours)) + " h";
}

}  // namespace ormi
