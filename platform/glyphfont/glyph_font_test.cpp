/*
 * Checks the glyph font from its data table to the drawn pixels. The first test parses the data
 * file and compares it with the compiled map; the others work on the loaded fonts, looking at the
 * face chosen for a code, at the synthetic style flags, at a second load without file paths, and
 * at what a canvas draws and measures. The loaded tests share one font set, so they need the font
 * packages installed.
 */
#include "platform/glyphfont/glyph_font.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"

namespace ormi {
namespace {

using ::testing::HasSubstr;

// Loaded on the first call and kept for the later ones. If loading throws, the static stays unset
// and the next call tries again.
const TFontSet& Fonts() {
  static const TFontSet fonts = LoadCalendarFonts();
  return fonts;
}

// Encodes code points up to U+FFFF in one to three bytes. U+2648 takes the last branch: 0x2648 >>
// 12 is 2, giving E2, the middle six bits 0x19 give 99 and the low six 0x08 give 88.
std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The compiled table is the data file, row by row: a hand edit of either or a
// stale table fails here.
TEST(GlyphMapTest, CompiledTableMatchesTheDataFile) {
  std::ifstream file(ORMI_SOURCE_DIR "/data/fonts/glyph-map.tsv");
  ASSERT_TRUE(file) << "data/fonts/glyph-map.tsv";
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(file, line);) {
    // Searching backwards from position 0 can match only at the start, so this skips the heading
    // row and not a row that has the word further on.
    if (line.empty() || line[0] == '#' || line.rfind("code\t", 0) == 0) continue;
    std::vector<std::string> fields;
    std::stringstream in(line);
    // A line that ends in a tab yields no last empty field, so a row with an empty fourth column
    // stops at the count below.
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u) << line;
    rows.push_back(fields);
  }
  const auto map = GlyphMap();
  ASSERT_EQ(map.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    std::u32string text;
    std::stringstream codePoints(row[1]);
    // The column holds blank-separated code points in hexadecimal: "U+0041 U+0042" becomes the two
    // characters AB.
    for (std::string cp; codePoints >> cp;) {
      ASSERT_EQ(cp.rfind("U+", 0), 0u) << row[1];
      text += char32_t(std::stoul(cp.substr(2), nullptr, 16));
    }
    EXPECT_EQ(int(map[i].Code), std::stoi(row[0])) << "row " << i;
    EXPECT_TRUE(map[i].Text == text) << "row " << i << " code " << row[0];
    EXPECT_EQ(Utf8(text), row[2]) << "the text column of code " << row[0];
    EXPECT_EQ(map[i].Meaning, row[3]) << "row " << i;
  }
}

// Which file draws each code point: text from Liberation Sans, symbols from
// DejaVu Sans, the four aspects DejaVu lacks from Symbola; in every style.
TEST(GlyphFontTest, EachCodePointComesFromItsFace) {
  struct TCase {
    unsigned char code;
    const char* file;  // part of the font file's name
  } cases[] = {
      {91, "DejaVuSans"},  {201, "DejaVuSans"}, {35, "DejaVuSans"},  {247, "DejaVuSans"},
      {204, "Symbola"},    {211, "Symbola"},    {213, "Symbola"},    {216, "Symbola"},
      {132, "Liberation"}, {'T', "Liberation"}, {'7', "Liberation"}, {218, "Liberation"},
  };
  const auto& family = Fonts().Family(OrmiFont);
  ASSERT_EQ(family.Name, OrmiFont);
  // The style index is a pair of bits, 1 for bold and 2 for italic, so 3 is both.
  for (int style = 0; style < 4; ++style) {
    for (const TCase& c : cases) {
      // With an empty list the loop below would check nothing and the case would pass.
      ASSERT_FALSE(family.FaceOf[style][c.code].empty()) << int(c.code);
      // A code may draw several characters; the list gives indexes into this style's faces, and
      // each of them must be the expected file.
      for (std::uint8_t k : family.FaceOf[style][c.code]) {
        EXPECT_THAT(family.Faces[style][k].Path, HasSubstr(c.file))
            << "code " << int(c.code) << " style " << style;
      }
    }
  }
}

TEST(GlyphFontTest, StylesComeFromRealFilesWhereTheyExist) {
  const auto& family = Fonts().Family(OrmiFont);
  for (int style = 1; style < 4; ++style) {
    for (const TFaceFile& face : family.Faces[style]) {
      const bool symbola = face.Path.find("Symbola") != std::string::npos;
      // At style 3 a Symbola face must have both flags and the other faces neither, since those
      // have a file of their own for each style.
      EXPECT_EQ(face.SyntheticBold, symbola && (style & 1)) << face.Path << " " << style;
      EXPECT_EQ(face.SyntheticItalic, symbola && (style & 2)) << face.Path << " " << style;
    }
  }
}

// The packaged files opened by path are the faces fontconfig finds for the
// same families and styles: the picture does not change with the way the
// fonts were found.
TEST(GlyphFontTest, PackagedFilesAreTheFacesFontconfigFinds) {
  std::vector<TFontFamilySpec> asked = {ArialFamily(), OrmiFontFamily()};
  for (TFontFamilySpec& family : asked) {
    // Takes the paths out of the text face and of the symbol faces alike; one left in would be
    // compared with itself.
    family.Text.Files = {};
    for (TFaceRequest& symbol : family.Symbols) symbol.Files = {};
  }
  const TFontSet byFontconfig = LoadFontSet(asked);
  ASSERT_EQ(byFontconfig.Families().size(), Fonts().Families().size());
  for (std::size_t f = 0; f < asked.size(); ++f) {
    const auto& byPath = Fonts().Families()[f];
    const auto& byConfig = byFontconfig.Families()[f];
    for (int style = 0; style < 4; ++style) {
      // Stops here on a difference, because the loop below uses one index for both lists.
      ASSERT_EQ(byPath.Faces[style].size(), byConfig.Faces[style].size());
      for (std::size_t k = 0; k < byPath.Faces[style].size(); ++k) {
        const TFaceFile& a = byPath.Faces[style][k];
        const TFaceFile& b = byConfig.Faces[style][k];
        EXPECT_EQ(a.Path, b.Path) << byPath.Name << " style " << style << " face " << k;
        EXPECT_EQ(a.Index, b.Index) << a.Path;
        EXPECT_EQ(a.SyntheticBold, b.SyntheticBold) << a.Path << " style " << style;
        EXPECT_EQ(a.SyntheticItalic, b.SyntheticItalic) << a.Path << " style " << style;
      }
      // These are face indexes, which mean the same in both sets only because the faces were
      // compared position by position above.
      EXPECT_EQ(byPath.FaceOf[style], byConfig.FaceOf[style]) << byPath.Name << " " << style;
    }
  }
}

// FreeType draws every mapped code in every style: nothing falls to an empty
// or missing glyph.
TEST(GlyphFontTest, EveryMappedCodeDrawsInEveryStyle) {
  TBitmap bitmap(80, 40);
  TCanvas canvas(Fonts(), bitmap);
  canvas.Font.Name = std::string(OrmiFont);
  canvas.Font.Height = -24;
  for (std::uint8_t style : {0, int(fsBold), int(fsItalic), fsBold | fsItalic}) {
    canvas.Font.Style = style;
    for (const TGlyphMapEntry& entry : GlyphMap()) {
      // Ink is counted as pixels that are not white, so the glyph before must be painted over or
      // it would count for this one.
      canvas.FillRect({0, 0, 80, 40});
      const std::string text(1, char(entry.Code));
      canvas.TextOut(4, 4, text);
      EXPECT_GT(canvas.TextWidth(text), 4) << entry.Meaning << " style " << int(style);
      const long ink = std::count_if(bitmap.Pixels().begin(), bitmap.Pixels().end(),
                                     [](TColor c) { return c != clWhite; });
      EXPECT_GT(ink, 8) << entry.Meaning << " style " << int(style);
    }
  }
}

TEST(GlyphFontTest, ArialIsTheFallbackAndUnmappedCodesAreWindows1252) {
  TCanvas canvas(Fonts());
  canvas.Font.Height = -25;
  canvas.Font.Name = "Arial";
  const int arial = canvas.TextWidth("FULL 12 \xC9");
  canvas.Font.Name = std::string(OrmiFont);
  EXPECT_EQ(canvas.TextWidth("FULL 12 \xC9"), arial);  // capitals, digits, a Latin-1 letter
  EXPECT_EQ(Fonts().FamilyIndex("Arial"), 0);
  // An unknown name gets the index of Arial, the first family asked for.
  EXPECT_EQ(Fonts().FamilyIndex("Unknown"), 0);
}

}  // namespace
}  // namespace ormi
