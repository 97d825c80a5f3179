/*
 * Checks the canvas and its font set against the real fonts installed on the machine, so the tests
 * need the Liberation and DejaVu packages. Most canvas tests share one font set, built at its
 * first use, and then draw into small bitmaps whose pixels are examined. Ink turns a picture into
 * the bounding box of what was drawn, which lets text, fills and pen lines be checked by plain
 * coordinates. The font set tests build sets of their own, with one request altered, to see which
 * file is chosen or what the error says.
 */
#include "platform/canvas/canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/canvas/font_set.h"

namespace ormi {
namespace {

using ::testing::HasSubstr;

// Arial plus a family whose symbols come from DejaVu Sans, like the glyph font.
const TFontSet& Fonts() {
  // A function-local static is initialised once, even when several threads arrive together, so the
  // fonts are resolved a single time and the threaded test may call this freely.
  static const TFontSet fonts = [] {
    TFontFamilySpec symbols = ArialFamily();
    symbols.Name = "Symbols";
    // U+2609 is at or above U+0250, so it is looked for in DejaVu Sans first; the letters A and C
    // of the next code come from the text face. The remaining codes stay as in Arial.
    symbols.Codes['a'] = U"\u2609";  // sun
    symbols.Codes['b'] = U"AC";      // two letters for one code
    symbols.Symbols = {{"DejaVu Sans", "fonts-dejavu-core"}};
    return LoadFontSet({ArialFamily(), symbols});
  }();
  return fonts;
}

TEST(FontTest, PointsAndHeightsAt96Dpi) {
  struct TCase {
    // The points go to pixels by 96/72 and back by 72/96, rounding each time. 19 points give
    // 25.33, so -25, and 25 pixels give 18.75, so 19 again; 8 points give 10.67, so -11, and back
    // 8.25, so 8.
    int points, height;
  } cases[] = {{24, -32}, {19, -25}, {9, -12}, {8, -11}, {15, -20}, {1, -1}, {0, 0}};
  for (const TCase& c : cases) {
    TFont font;
    font.SetSize(c.points);
    EXPECT_EQ(font.Height, c.height) << c.points << " points";
    EXPECT_EQ(font.Size(), c.points) << c.height;
  }
  TFont cell;
  cell.Height = 32;  // a cell height reads as a negative size
  EXPECT_EQ(cell.Size(), -24);
}

// Pinned layout figures: a change of FreeType settings, font files or
// metrics shows up here first. Widths are whole-pixel light-hinted advances.
TEST(CanvasTest, TextWidthAndHeightOfKnownStrings) {
  struct TCase {
    const char* name;
    std::uint8_t style;
    int height;
    const char* text;
    int width, textHeight;
  } cases[] = {
      {"Arial", fsBold, -32, "Sun", 61, 36},
      {"Arial", 0, -32, "Sun", 57, 36},
      {"Arial", fsBold, 48, "  12", 72, 48},
      {"Arial", fsItalic | fsUnderline, -25, "Wed Thu", 102, 28},
      {"Arial", 0, -12, "October 2026 www.example.org", 175, 14},
      {"Symbols", 0, 36, "a b", 82, 36},
  };
  // No bitmap is needed, because widths and heights come from the font alone.
  TCanvas canvas(Fonts());
  for (const TCase& c : cases) {
    canvas.Font.Name = c.name;
    canvas.Font.Style = c.style;
    canvas.Font.Height = c.height;
    // For the positive height 48 the expected cell height is 48 itself, while the character height
    // -32 gives a taller cell of 36.
    EXPECT_EQ(canvas.TextWidth(c.text), c.width) << c.name << " " << c.height << " " << c.text;
    EXPECT_EQ(canvas.TextHeight(c.text), c.textHeight) << c.name << " " << c.height;
  }
}

TEST(CanvasTest, WidthsAddUpAndNeedNoPixels) {
  TBitmap bitmap(10, 10);
  TCanvas drawing(Fonts(), bitmap);
  TCanvas measuring(Fonts());
  for (std::uint8_t style : {0, int(fsBold), int(fsItalic), fsBold | fsItalic}) {
    for (const char* name : {"Arial", "Symbols"}) {
      for (TCanvas* canvas : {&drawing, &measuring}) {
        canvas->Font.Name = name;
        canvas->Font.Style = style;
        canvas->Font.Height = -25;
      }
      // The text mixes plain letters, the two remapped codes a and b, and a byte above 0x7F, which
      // must be looked up as code 233 even where char is signed.
      const std::string text = "Sat 31 ab \xE9";
      int sum = 0;
      // Without kerning a string is as wide as its characters measured one by one. A width that
      // depended on neighbouring letters would break this sum.
      for (char c : text) sum += measuring.TextWidth(std::string(1, c));
      EXPECT_EQ(measuring.TextWidth(text), sum) << name << int(style);
      EXPECT_EQ(drawing.TextWidth(text), sum) << name << int(style);
    }
  }
}

TEST(CanvasTest, OddFontsFallBackQuietly) {
  TCanvas canvas(Fonts());
  canvas.Font.Height = -20;
  const int arial = canvas.TextWidth("Mon");
  canvas.Font.Name = "No Such Font";  // the first family stands in
  EXPECT_EQ(canvas.TextWidth("Mon"), arial);
  canvas.Font.Height = 0;
  EXPECT_EQ(canvas.TextWidth("Mon"), 0);
  EXPECT_EQ(canvas.TextHeight("Mon"), 0);
  canvas.Font.Name = "Arial";
  canvas.Font.Height = -1000;
  const int largest = canvas.TextWidth("M");
  canvas.Font.Height = -1000000;  // drawn at the largest size instead
  EXPECT_EQ(canvas.TextWidth("M"), largest);
  // The length 4 is given because the leading zero byte would otherwise end the string at once.
  // 0x81 is one of the undefined Windows-1252 codes, so its text is empty like that of the control
  // codes.
  EXPECT_EQ(canvas.TextWidth(std::string("\0\x01\x1F\x81", 4)), 0);  // codes that draw nothing
}

TEST(FontSetTest, MissingFamilyNamesItsPackage) {
  TFontFamilySpec want = ArialFamily();
  // The two initialisers leave the four file names empty, so the search goes straight to
  // fontconfig. It offers some other family, which must be refused rather than used.
  want.Text = {"No Such Sans Seven", "fonts-nosuch"};
  try {
    LoadFontSet({want});
    FAIL() << "a missing family must refuse to load";
  } catch (const TFontError& e) {
    EXPECT_THAT(e.what(), HasSubstr("No Such Sans Seven"));
    EXPECT_THAT(e.what(), HasSubstr("install the Debian package fonts-nosuch"));
  }
}

TEST(FontSetTest, UncoveredCodePointNamesItsPackage) {
  TFontFamilySpec want = ArialFamily();
  want.Name = "Symbols";
  // The code point lies above U+0250, so DejaVu Sans is tried first and Liberation Sans last. When
  // both lack it, the error names the package of the first symbol face.
  want.Codes[200] = U"\uE0FF";  // private use: in no installed face
  want.Symbols = {{"DejaVu Sans", "fonts-dejavu-core"}};
  try {
    LoadFontSet({want});
    FAIL() << "an uncovered code point must refuse to load";
  } catch (const TFontError& e) {
    EXPECT_THAT(e.what(), HasSubstr("U+E0FF"));
    EXPECT_THAT(e.what(), HasSubstr("code 200"));
    EXPECT_THAT(e.what(), HasSubstr("fonts-dejavu-core"));
  }
}

// A packaged file that is missing, holds another family or a bolder or
// more slanted style than asked is not taken: fontconfig finds the face.
TEST(FontSetTest, UnfitPackagedFilesFallBackToFontconfig) {
  const std::string liberation = "/usr/share/fonts/truetype/liberation2/";
  const TFontSet packaged = LoadFontSet({ArialFamily()});
  TFontFamilySpec unfit = ArialFamily();
  // The slots stand for regular, bold, italic and bold italic, so each style fails for a different
  // reason. The third file has the right family and slant, but its bold weight cannot be undone
  // for plain italic.
  unfit.Text.Files = {liberation + "NoSuchFile.ttf",                      // missing
                      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",  // another family
                      liberation + "LiberationSans-BoldItalic.ttf",       // bold for italic
                      ""};                                                // none named
  const TFontSet fallen = LoadFontSet({unfit});
  for (int style = 0; style < 4; ++style) {
    // Index 0 is the text face. The set loaded from the packaged files serves as the reference, so
    // both ways of finding a face must end at the same path and the same synthetic flags.
    const TFaceFile& want = packaged.Families()[0].Faces[style][0];
    const TFaceFile& got = fallen.Families()[0].Faces[style][0];
    EXPECT_EQ(got.Path, want.Path) << style;
    EXPECT_THAT(got.Path, HasSubstr("LiberationSans")) << style;
    EXPECT_EQ(got.SyntheticBold, want.SyntheticBold) << style;
    EXPECT_EQ(got.SyntheticItalic, want.SyntheticItalic) << style;
  }
  // A regular file named for bold stands for it, emboldened.
  TFontFamilySpec plain = ArialFamily();
  // Slot 1 is bold. The regular file is accepted there since a plainer face can be emboldened, and
  // the path must show that fontconfig was not asked for the real bold file.
  plain.Text.Files[1] = plain.Text.Files[0];
  const TFontSet emboldened = LoadFontSet({plain});
  const TFaceFile& bold = emboldened.Families()[0].Faces[1][0];
  EXPECT_THAT(bold.Path, HasSubstr("LiberationSans-Regular"));
  EXPECT_TRUE(bold.SyntheticBold);
}

// Bounding box of the pixels that are not white.
TRect Ink(const TBitmap& bitmap) {
  // The box starts inside out, so the first coloured pixel sets all four sides. A picture without
  // ink keeps Right and Bottom at 0, which the pen line test relies on.
  TRect box{bitmap.Width(), bitmap.Height(), 0, 0};
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (bitmap.Pixel(x, y) == clWhite) continue;
      box.Left = std::min(box.Left, x);
      box.Top = std::min(box.Top, y);
      box.Right = std::max(box.Right, x + 1);
      box.Bottom = std::max(box.Bottom, y + 1);
    }
  }
  return box;
}

TEST(CanvasTest, TextStaysInItsCellAndOpaqueFillsTheCell) {
  TBitmap bitmap(200, 100);
  TCanvas canvas(Fonts(), bitmap);
  canvas.Font.Height = -40;
  canvas.Font.Color = clRed;
  canvas.BackgroundMode = TBackgroundMode::Transparent;
  canvas.TextOut(10, 20, "HEH");
  const int w = canvas.TextWidth("HEH"), h = canvas.TextHeight("HEH");
  const TRect ink = Ink(bitmap);
  EXPECT_GE(ink.Left, 10);
  EXPECT_GE(ink.Top, 20);
  EXPECT_LE(ink.Right, 10 + w);
  EXPECT_LE(ink.Bottom, 20 + h);
  // Guards against an empty picture, which would pass the four bounds above: Left would be 200 and
  // Right 0.
  EXPECT_GT(ink.Right - ink.Left, w / 2);
  // The stems of H are fully covered: the font colour itself appears.
  EXPECT_NE(std::count(bitmap.Pixels().begin(), bitmap.Pixels().end(), clRed), 0);

  TBitmap blank(200, 100);
  TCanvas opaque(Fonts(), blank);
  opaque.Font.Height = -40;
  // Spaces leave no glyph pixels, so with a brush that is not white the ink box is exactly the
  // filled cell.
  opaque.BrushColor = 0x808000;
  opaque.TextOut(10, 20, "   ");
  const int bw = opaque.TextWidth("   ");
  EXPECT_EQ(Ink(blank).Left, 10);
  EXPECT_EQ(Ink(blank).Top, 20);
  EXPECT_EQ(Ink(blank).Right, 10 + bw);
  // The height measured on the first canvas still holds here, because both canvases use the same
  // font name, style and height.
  EXPECT_EQ(Ink(blank).Bottom, 20 + h);
  EXPECT_EQ(blank.Pixel(10 + bw - 1, 20 + h - 1), 0x808000u);
}

TEST(CanvasTest, UnderlineSpansTheText) {
  TBitmap bitmap(200, 60);
  TCanvas canvas(Fonts(), bitmap);
  canvas.Font.Height = -30;
  canvas.Font.Style = fsUnderline;
  canvas.BackgroundMode = TBackgroundMode::Transparent;
  canvas.TextOut(5, 5, "a b");
  const int w = canvas.TextWidth("a b"), h = canvas.TextHeight("a b");
  int fullRows = 0;
  for (int y = 5; y < 5 + h; ++y) {
    bool full = true;
    // The space between the letters leaves a gap in rows of glyph pixels, so a row that is black
    // across the whole width can come only from the underline.
    for (int x = 5; x < 5 + w; ++x) full = full && bitmap.Pixel(x, y) == clBlack;
    if (full) {
      ++fullRows;
      EXPECT_GT(y, 5 + h / 2) << "the underline lies below the baseline";
    }
    // The column just past the text must hold no black in any row, so an underline longer than
    // TextWidth would fail here.
    EXPECT_NE(bitmap.Pixel(5 + w, y), clBlack);
  }
  EXPECT_GE(fullRows, 1);
}

TEST(CanvasTest, DrawingOffThePictureIsClipped) {
  TBitmap bitmap(30, 20);
  TCanvas canvas(Fonts(), bitmap);
  canvas.Font.Height = -60;
  canvas.TextOut(-25, -30, "WWW");
  canvas.TextOut(25, 15, "WWW");
  // These coordinates are close to the limits of int, so the position arithmetic and the clipping
  // are tried with extreme values as well as with partly visible text.
  canvas.TextOut(-2000000000, 2000000000, "W");
  canvas.FillRect({-5, -5, 3, 2});
  canvas.FillRect({20, 10, 5, 5});  // inverted: nothing
  canvas.MoveTo(-100, 10);
  // The pen starts and ends outside, but columns 0 to 29 of row 10 lie between, so both edge
  // pixels must be black. The next line runs at x = 100, wholly off the picture.
  canvas.LineTo(100, 10);
  canvas.LineTo(100, -100);
  EXPECT_EQ(bitmap.Pixel(0, 10), clBlack);
  EXPECT_EQ(bitmap.Pixel(29, 10), clBlack);
  EXPECT_EQ(bitmap.Pixel(-1, 10), clWhite);  // outside reads white
  EXPECT_EQ(TBitmap(-3, 5).Pixels().size(), 0u);
}

TEST(CanvasTest, PenLinesExcludeTheEndPoint) {
  struct TCase {
    int x0, y0, x1, y1, width;
    TRect covered;  // the pixels drawn, exactly
  } cases[] = {
      {2, 5, 8, 5, 1, {2, 5, 8, 6}},   // rightwards: 2..7
      {8, 5, 2, 5, 1, {3, 5, 9, 6}},   // leftwards: 3..8
      {4, 1, 4, 9, 1, {4, 1, 5, 9}},   // down
      {4, 9, 4, 1, 1, {4, 2, 5, 10}},  // up
      {2, 5, 8, 5, 2, {2, 4, 8, 6}},   // even width: the extra row above
      {4, 1, 4, 9, 3, {3, 1, 6, 9}},   // odd width: centred
      {4, 4, 4, 4, 5, {0, 0, 0, 0}},   // no length: nothing
  };
  for (const TCase& c : cases) {
    TBitmap bitmap(12, 12);
    TCanvas canvas(Fonts(), bitmap);
    canvas.PenColor = clRed;
    canvas.PenWidth = c.width;
    canvas.MoveTo(c.x0, c.y0);
    canvas.LineTo(c.x1, c.y1);
    SCOPED_TRACE(::testing::Message()
                 << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " width " << c.width);
    const TRect ink = Ink(bitmap);
    // A Right of 0 marks the case that expects no pixels, and Ink reports the same value for a
    // blank picture.
    if (c.covered.Right == 0) {
      EXPECT_EQ(ink.Right, 0);
      continue;
    }
    EXPECT_EQ(ink.Left, c.covered.Left);
    EXPECT_EQ(ink.Top, c.covered.Top);
    EXPECT_EQ(ink.Right, c.covered.Right);
    EXPECT_EQ(ink.Bottom, c.covered.Bottom);
    // The box alone would accept a line with holes, so the red pixels are counted too: the
    // downward line of width 3 must fill 3 x 8 = 24.
    const long area = long(ink.Right - ink.Left) * (ink.Bottom - ink.Top);
    EXPECT_EQ(std::count(bitmap.Pixels().begin(), bitmap.Pixels().end(), clRed), area);
  }
}

TBitmap Scene(const TFontSet& fonts) {
  TBitmap bitmap(300, 120);
  TCanvas canvas(fonts, bitmap);
  canvas.FillRect({0, 0, 300, 120});
  const std::uint8_t styles[] = {0, fsBold, fsItalic | fsUnderline, fsBold | fsItalic};
  for (int i = 0; i < 4; ++i) {
    canvas.Font.Name = i % 2 ? "Symbols" : "Arial";
    canvas.Font.Style = styles[i];
    // Positive values are cell heights of 20, 23, 26 and 29 pixels. The last line of text starts
    // at y = 89 and ends at 118, inside the 120 rows.
    canvas.Font.Height = 20 + 3 * i;
    canvas.Font.Color = RGBColor(40 * i, 128, 255 - 40 * i);
    canvas.TextOut(5, 5 + 28 * i, "Tue 14 ab Wg");
  }
  canvas.MoveTo(0, 110);
  canvas.LineTo(300, 110);
  return bitmap;
}

// The expected picture is drawn first on the main thread, then two threads draw the same scene at
// once from the shared set. Each writes a bitmap of its own, read after the joins.
TEST(CanvasTest, ThreadsDrawIdenticalPixels) {
  const TBitmap expected = Scene(Fonts());
  TBitmap a, b;
  std::thread ta([&] { a = Scene(Fonts()); });
  std::thread tb([&] { b = Scene(Fonts()); });
  ta.join();
  tb.join();
  EXPECT_TRUE(a.Pixels() == expected.Pixels());
  EXPECT_TRUE(b.Pixels() == expected.Pixels());
  // Equal pictures prove little if they are blank. The text colours are neither white nor black,
  // so this count shows that text was drawn, without counting the pen line.
  EXPECT_GT(std::count_if(expected.Pixels().begin(), expected.Pixels().end(),
                          [](TColor c) { return c != clWhite && c != clBlack; }),
            500);
}

}  // namespace
}  // namespace ormi
