#pragma once
// One plain-language description per event, from the event record alone:
// "Moon trine natal Venus", "Mars enters Gemini", "Venus enters natal 7th
// house", "Mercury turns retrograde"; and the texts of the two calendar marks
// that are not events of the list, the Moon's phase changes and its
// void-of-course periods (a phase change is described by MoonPhaseName).
#include <string>
#include <string_view>

#include "search/event.h"

namespace ormi {

// A body or point of a chart: transit bodies by their name, natal ones as
// "natal Venus", "natal Ascendant".
std::string ChartBodyName(std::uint8_t chart, int slot);

// The description of an ingress, station or aspect event; a record of another
// kind gives "event".
std::string EventDescription(const TSingleEvent& event);

// "Moon void of course until " + the local time the period ends.
std::string VoidOfCourseDescription(std::string_view untilTime);

// How far a shown time may be off, for a bound above half a minute: "about
// +-2 min" (whole minutes, rounded up), from two hours on "about +-3 h";
// empty for 30 s or less, or no bound (NaN).
std::string UncertaintyText(double seconds);

}  // namespace ormi
