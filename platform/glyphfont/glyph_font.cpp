#include "platform/glyphfont/glyph_font.h"

#include <string>

namespace ormi {

TFontFamilySpec OrmiFontFamily() {
  TFontFamilySpec spec = ArialFamily();
  spec.Name = std::string(OrmiFont);
  for (const TGlyphMapEntry& entry : GlyphMap()) spec.Codes[entry.Code] = entry.Text;
  spec.Symbols = {{"DejaVu Sans", "fonts-dejavu-core"}, {"Symbola", "fonts-symbola"}};
  return spec;
}

TFontSet LoadCalendarFonts() { return LoadFontSet({ArialFamily(), OrmiFontFamily()}); }

}  // namespace ormi
