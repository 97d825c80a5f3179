/*
 * Applies the position-keyed XOR to a buffer; the string form copies its input and runs the same
 * loop.
 */
#include "atlas/scramble.h"

namespace ormi {

void ScrambleInPlace(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // The key takes a 1-based position: with p = 0, p - 1 would wrap around.
    text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ ScrambleKey(i + 1));
  }
}

std::string ScrambleLine(std::string_view line) {
  std::string out(line);
  ScrambleInPlace(out.data(), out.size());
  return out;
}

}  // namespace ormi
