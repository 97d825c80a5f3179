#include "util/double_int_list.h"

#include <utility>

namespace ormi {

void TOrmiDoubleAndIntList::Sort(std::uint8_t direction) {
  if (direction != SortAscending && direction != SortDescending) return;
  auto outOfOrder = [direction](const TDoubleAndInt& a, const TDoubleAndInt& b) {
    return direction == SortAscending ? a.Value > b.Value : a.Value < b.Value;
  };
  // Bubble sort: neighbours are exchanged only when strictly out of order, so
  // equal values keep their order and a NaN stays where it is. A pass without
  // an exchange ends the sort early; the result is the same.
  for (std::size_t pass = 0; pass < Items_.size(); ++pass) {
    bool swapped = false;
    for (std::size_t i = 0; i + 1 < Items_.size() - pass; ++i) {
      if (outOfOrder(Items_[i], Items_[i + 1])) {
        std::swap(Items_[i], Items_[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

}  // namespace ormi
