#pragma once
// A list of (value, tag) pairs sorted by value, stably.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ormi {

struct TDoubleAndInt {
  double Value = 0;
  int Tag = 0;
};

class TOrmiDoubleAndIntList {
 public:
  static constexpr std::uint8_t SortAscending = 255;
  static constexpr std::uint8_t SortDescending = 1;

  void Add(int tag, double value) { Items_.push_back({value, tag}); }
  std::size_t Count() const { return Items_.size(); }
  // i < Count().
  const TDoubleAndInt& Items(std::size_t i) const { return Items_[i]; }
  void Clear() { Items_.clear(); }
  // 255 ascending, 1 descending by value; any other direction leaves the
  // order. Only strictly out-of-order neighbours are exchanged, so equal
  // values (and NaN) keep their order.
  void Sort(std::uint8_t direction);

 private:
  std::vector<TDoubleAndInt> Items_;
};

}  // namespace ormi
