/*
 * Builds the font request for the calendar picture's glyph font by altering a copy of the Arial
 * one, then has the loader take both.
 */
#include "platform/glyphfont/glyph_font.h"

#include <string>

namespace ormi {

TFontFamilySpec OrmiFontFamily() {
  // Whatever is not overwritten below, such as the text face, stays as Arial has it.
  TFontFamilySpec want = ArialFamily();
  want.Name = std::string(OrmiFont);
  for (const TGlyphMapEntry& entry : GlyphMap()) want.Codes[entry.Code] = entry.Text;
  const std::string symbola = "Symbola_hint.ttf";  // one style: the others are synthetic
  want.Symbols = {
      {"DejaVu Sans", "fonts-dejavu-core",
       PackagedFiles("/usr/share/fonts/truetype/dejavu", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                     "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf")},
      {"Symbola", "fonts-symbola",
       PackagedFiles("/usr/share/fonts/truetype/ancient-scripts", symbola, symbola, symbola,
                     symbola)}};
  return want;
}

TFontSet LoadCalendarFonts() { return LoadFontSet({ArialFamily(), OrmiFontFamily()}); }

}  // namespace ormi
