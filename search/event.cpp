#include "search/event.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ormi {

bool TSingleEventsList::Add(const TSingleEvent& event) {
  if (GetCount() >= MaxEvents) return false;
  try {
    Events_.push_back(event);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

TSingleEvent TSingleEventsList::GetEvent(int index) const {
  if (index < 0 || index >= GetCount()) return TSingleEvent{};
  return Events_[static_cast<std::size_t>(index)];
}

void TSingleEventsList::SortByMoment() {
  // A stable sort gives the order of the neighbour-exchange sort (strict
  // comparison, equal moments kept in order) in n log n. A moment that is
  // not a number is ordered with the missing ones, so the order stays strict.
  auto key = [](const TSingleEvent& e) { return std::isnan(e.Moment) ? NoValue : e.Moment; };
  std::stable_sort(Events_.begin(), Events_.end(),
                   [&](const TSingleEvent& a, const TSingleEvent& b) { return key(a) < key(b); });
}

}  // namespace ormi
