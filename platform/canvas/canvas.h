#pragma once
// A raster canvas over a 32-bit pixel buffer: filled rectangles, pen lines,
// and text in the fonts of a TFontSet.
//
// Rendering is fixed in code so that layouts are the same on every machine:
// grayscale antialiasing, light hinting, whole-pixel advances, no kerning.
// Font heights follow the usual convention: a negative height value is a
// character height (the em size in pixels), a positive one a cell height
// (ascent plus descent of the family's text face); points convert at 96 dots
// per inch (24 points give height value -32).
//
// A canvas without a bitmap is a measuring canvas: TextWidth and TextHeight
// work, drawing does nothing. A canvas belongs to one thread at a time; any
// number of canvases on any threads may share one font set.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/font_set.h"

namespace ormi {

// Colour as 0x00BBGGRR (red in the low byte, blue in the high byte).
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;

inline constexpr std::uint8_t ColorRed(TColor c) { return c & 0xFF; }
inline constexpr std::uint8_t ColorGreen(TColor c) { return (c >> 8) & 0xFF; }
inline constexpr std::uint8_t ColorBlue(TColor c) { return (c >> 16) & 0xFF; }
inline constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

// A rectangle; Right and Bottom are exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// Font style bits.
inline constexpr std::uint8_t fsBold = 1;
inline constexpr std::uint8_t fsItalic = 2;
inline constexpr std::uint8_t fsUnderline = 4;
inline constexpr std::uint8_t fsStrikeOut = 8;

// The canvas font: a plain value, compared and copied whole.
struct TFont {
  std::string Name = "Arial";  // a family name of the font set
  int Height = -11;            // < 0 character height, > 0 cell height, pixels; 0 draws nothing;
                               // beyond 1000 either way drawn at 1000
  std::uint8_t Style = 0;      // fsBold | fsItalic | fsUnderline | fsStrikeOut
  TColor Color = clBlack;

  // Size in points from the height value: -MulDiv(Height, 72, 96), rounded
  // half away from zero (a cell height gives a negative size).
  int Size() const;
  // Height := -MulDiv(points, 96, 72): 24 points give -32, 19 give -25.
  void SetSize(int points);

  friend bool operator==(const TFont&, const TFont&) = default;
};

// Background of text: Opaque fills the text's cell with the brush colour first.
enum class TBackgroundMode { Opaque, Transparent };

// A picture: Width x Height pixels, row-major, 0x00BBGGRR, white when created.
class TBitmap {
 public:
  TBitmap() = default;
  // Sizes below 0 are taken as 0.
  TBitmap(int width, int height);

  int Width() const { return Width_; }
  int Height() const { return Height_; }
  // Pixel at (x, y); outside the picture gives clWhite.
  TColor Pixel(int x, int y) const;
  const std::vector<TColor>& Pixels() const { return Pixels_; }
  std::vector<TColor>& Pixels() { return Pixels_; }

 private:
  int Width_ = 0;
  int Height_ = 0;
  std::vector<TColor> Pixels_;
};

class TCanvas {
 public:
  // A measuring canvas (no pixels).
  explicit TCanvas(const TFontSet& fonts);
  // A canvas drawing into bitmap, which must outlive it.
  TCanvas(const TFontSet& fonts, TBitmap& bitmap);

  // State read by the operations below; set them freely.
  TFont Font;
  TColor BrushColor = clWhite;
  TColor PenColor = clBlack;
  int PenWidth = 1;  // values below 1 draw as 1
  TBackgroundMode BackgroundMode = TBackgroundMode::Opaque;

  // Fills r (clipped to the picture) with BrushColor.
  void FillRect(const TRect& r);
  // Sets the pen position.
  void MoveTo(int x, int y);
  // Draws a line in PenColor and PenWidth from the pen position to (x, y),
  // excluding (x, y) itself, and moves the pen there. Axis-parallel lines of
  // width w cover w pixels across, centred on the line (the extra pixel of an
  // even width goes up or left); other lines are drawn as thin lines.
  void LineTo(int x, int y);
  // Draws text with its cell's top-left corner at (x, y) in Font, on the
  // baseline y + ascent; with an opaque background the cell (TextWidth x
  // TextHeight) is filled with BrushColor first. Clipped to the picture.
  void TextOut(int x, int y, std::string_view text);
  // Sum of the whole-pixel advances of the text's glyphs in Font.
  int TextWidth(std::string_view text);
  // Cell height of Font (ascent plus descent of the text face), whatever the
  // text; 0 for height value 0.
  int TextHeight(std::string_view text);

  const TFontSet& Fonts() const { return *Fonts_; }
  TBitmap* Bitmap() const { return Bitmap_; }

 private:
  const TFontSet* Fonts_;
  TBitmap* Bitmap_ = nullptr;
  int PenX_ = 0;
  int PenY_ = 0;
};

}  // namespace ormi
