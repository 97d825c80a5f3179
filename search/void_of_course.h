#pragma once
// The void-of-course Moon: from the Moon's last aspect in a sign until it
// enters the next sign. The rule reads the sorted event list only.
#include "search/event.h"

namespace ormi {

// An aspect between the transiting Moon and another transiting body.
bool IsMoonAspect(const TSingleEvent& event);
// The transiting Moon entering a sign or a natal house.
bool IsMoonIngress(const TSingleEvent& event);
// True when event j is a Moon aspect and the next Moon-related event after it
// in the list is a Moon ingress.
bool StartsVoidOfCourse(const TSingleEventsList& list, int j);

}  // namespace ormi
