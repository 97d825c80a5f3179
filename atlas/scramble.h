#pragma once
// The line scramble of the towns file: each byte of a line is XORed with a key
// byte that depends only on its 1-based position p in the line,
//   k(p) = 1 + ((p - 1) * 11 + 5) mod 31,
// always in 1..31, so printable characters stay printable and no line breaks
// arise. XOR is its own inverse: the same function scrambles and unscrambles.
#include <cstddef>
#include <string>
#include <string_view>

namespace ormi {

// The key byte for the 1-based position p.
constexpr unsigned char ScrambleKey(std::size_t p) {
  return static_cast<unsigned char>(1 + ((p - 1) * 11 + 5) % 31);
}

// Scrambles or unscrambles one line (without its line end) in place.
void ScrambleInPlace(char* text, std::size_t length);

// Scrambles or unscrambles one line (without its line end).
std::string ScrambleLine(std::string_view line);

}  // namespace ormi
