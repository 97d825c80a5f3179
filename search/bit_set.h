#pragma once
// Sets of small numbers stored as bytes: member k is bit k mod 8 of byte
// k div 8. Point slots, signs, houses and aspect numbers use 26 bytes (0..207),
// the body filters 16 bytes (0..127), station and phase kinds one byte (0..7).
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace ormi {

template <std::size_t Bytes>
struct TBitSet {
  static constexpr int Size = static_cast<int>(Bytes * 8);
  std::array<std::uint8_t, Bytes> Bits{};

  constexpr TBitSet() = default;
  constexpr TBitSet(std::initializer_list<int> members) {
    for (int k : members) Add(k);
  }
  // The members lo..hi.
  static constexpr TBitSet Range(int lo, int hi) {
    TBitSet s;
    for (int k = lo; k <= hi; ++k) s.Add(k);
    return s;
  }

  // Numbers outside 0..Size-1 are never members and are not added.
  constexpr bool Has(int k) const {
    return k >= 0 && k < Size && (Bits[static_cast<std::size_t>(k) / 8] >> (k % 8)) & 1;
  }
  constexpr void Add(int k) {
    if (k >= 0 && k < Size) Bits[static_cast<std::size_t>(k) / 8] |= std::uint8_t(1u << (k % 8));
  }
  constexpr bool Empty() const {
    for (auto b : Bits)
      if (b) return false;
    return true;
  }
  constexpr TBitSet operator|(const TBitSet& o) const {
    TBitSet s;
    for (std::size_t i = 0; i < Bytes; ++i) s.Bits[i] = Bits[i] | o.Bits[i];
    return s;
  }
  constexpr TBitSet operator&(const TBitSet& o) const {
    TBitSet s;
    for (std::size_t i = 0; i < Bytes; ++i) s.Bits[i] = Bits[i] & o.Bits[i];
    return s;
  }
  constexpr bool operator==(const TBitSet&) const = default;
};

using TPointSet = TBitSet<26>;  // 0..207: slots, signs, houses, aspect numbers
using TByteSet = TBitSet<1>;    // 0..7: stations, speed extremes, aspect phases

}  // namespace ormi
