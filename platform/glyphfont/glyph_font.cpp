#include "platform/glyphfont/glyph_font.h"

#include <string>

namespace ormi {

TFontFamilySpec OrmiFontFamily() {
  TFontFamilySpec want = ArialFamily();
  want.Name = std::string(OrmiFont);
  for (const TGlyphMapEntry& entry : GlyphMap()) want.Codes[entry.Code] = entry.Text;
  want.Symbols = {{"DejaVu Sans", "fonts-dejavu-core"}, {"Symbola", "fonts-symbola"}};
  return want;
}

TFontSet LoadCalendarFonts() { return LoadFontSet({ArialFamily(), OrmiFontFamily()}); }

}  // namespace ormi
