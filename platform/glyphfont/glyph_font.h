#pragma once
// The glyph font "OrmiFont" as a map onto real fonts: each character code of
// its text runs draws a short Unicode text (an astrological symbol, or letters
// where there is no symbol). Codes not in the map draw the Windows-1252
// character of the same code (capital letters, digits, blanks, punctuation).
// Letters, digits and code points below U+0250 come from Liberation Sans, the
// symbols from DejaVu Sans, and those DejaVu lacks from Symbola.

#include <span>
#include <string_view>

#include "platform/canvas/font_set.h"

namespace ormi {

// The canvas font name of the glyph font.
inline constexpr std::string_view OrmiFont = "OrmiFont";

// One row of data/fonts/glyph-map.tsv.
struct TGlyphMapEntry {
  unsigned char Code;        // character code in a text run
  std::u32string_view Text;  // Unicode text drawn for it
  std::string_view Meaning;  // what it stands for
};

// The compiled glyph map, in the order of the file.
std::span<const TGlyphMapEntry> GlyphMap();

// The "OrmiFont" family: Windows-1252 codes overridden by the glyph map,
// text face Liberation Sans, symbol faces DejaVu Sans then Symbola.
TFontFamilySpec OrmiFontFamily();

// The fonts of the calendar picture, "Arial" (first, the fallback) and
// "OrmiFont", loaded and checked; throws TFontError naming the missing package.
// Call once at start-up.
TFontSet LoadCalendarFonts();

}  // namespace ormi
