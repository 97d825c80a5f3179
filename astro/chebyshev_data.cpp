// The Chebyshev fits built into the program: data/ephemeris/chebyshev.bin,
// included by the assembler, its layout checked once on first use.

#include <span>

#include "astro/chebyshev_store.h"

#ifndef ORMI_CHEBYSHEV_FILE
#error "ORMI_CHEBYSHEV_FILE names data/ephemeris/chebyshev.bin (set by astro/CMakeLists.txt)"
#endif

extern "C" const unsigned char ormi_chebyshev_begin[];
extern "C" const unsigned char ormi_chebyshev_end[];

asm(".section .rodata\n"
    ".balign 16\n"
    ".hidden ormi_chebyshev_begin\n"
    ".hidden ormi_chebyshev_end\n"
    "ormi_chebyshev_begin:\n"
    ".incbin \"" ORMI_CHEBYSHEV_FILE
    "\"\n"
    "ormi_chebyshev_end:\n"
    ".previous\n");

namespace ormi {

std::span<const unsigned char> BuiltInChebyshevBytes() {
  return {ormi_chebyshev_begin,
          static_cast<std::size_t>(ormi_chebyshev_end - ormi_chebyshev_begin)};
}

const TChebyshevStore& BuiltInChebyshev() {
  static const TChebyshevStore store(BuiltInChebyshevBytes(), TChebyshevStore::TCheck::Layout);
  return store;
}

}  // namespace ormi
