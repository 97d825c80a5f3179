#pragma once
// One plain-language description per event, from the event record alone:
// "Moon trine natal Venus", "Mars enters Gemini", "Venus enters natal 7th
// house", "Mercury turns retrograde"; and the texts of the two calendar marks
// that are not events of the list, the Moon's phase changes and its
// void-of-course periods (a phase change is described by MoonPhaseName).
#include <string>
#include <string_view>
#include <vector>

#include "astro/eclipses.h"
#include "search/event.h"
#include "text/names.h"

namespace ormi {

// A body or point of a chart: transit bodies by their name, natal ones as
// "natal Venus", "natal Ascendant".
std::string ChartBodyName(std::uint8_t chart, int slot);

// The description of an ingress, station or aspect event; a record of another
// kind gives "event".
std::string EventDescription(const TSingleEvent& event);

// "Total lunar eclipse, magnitude 1.18": the kind and the magnitude, to two
// decimals for a lunar eclipse and three for a solar one (whose central
// eclipses lie within a few hundredths of 1).
std::string EclipseDescription(const TEclipse& eclipse);

// "Mercury pre-retrograde shadow until " + when the part of the cycle ends;
// "Mercury retrograde until ...", "Mercury post-retrograde shadow until ...".
std::string RetrogradeDescription(int slot, TRetrogradePhase phase, std::string_view until);

// "Saturn square natal Sun: from 3 Feb, exact 18 Mar and 2 Aug, until 30
// Sep": the aspect, then the dates as the caller writes them (an empty
// `from` or `until` says "from earlier" or "until later", no exact pass
// leaves that part out).
std::string TransitSpanDescription(int body1, int aspect, int body2, std::string_view from,
                                   const std::vector<std::string>& exact, std::string_view until);

// "Moon void of course until " + the local time the period ends.
std::string VoidOfCourseDescription(std::string_view untilTime);

// How far a shown time may be off, for a bound above half a minute: "about
// +-2 min" (whole minutes, rounded up), from two hours on "about +-3 h";
// empty for 30 s or less, or no bound (NaN).
std::string UncertaintyText(double seconds);

}  // namespace ormi
