/*
 * Draws rectangles, lines and text in software into a TBitmap, with FreeType supplying the glyphs.
 * A text call goes through FindSized, which picks this thread's copy of the font set and the
 * cached family, style and height in it; CodeAdvance then turns each byte into glyphs and a width,
 * Glyph renders them on demand, and Blend lays their coverage over the pixels. The caches are per
 * thread and need no locks. A pointer from FindSized lasts until a later lookup empties or evicts
 * the cache that holds it. A canvas without a bitmap can still measure text.
 */
#include "platform/canvas/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ormi {
namespace {

// Larger height values are drawn at this size: a glyph cell stays a few megabytes.
constexpr int MaxFontHeight = 1000;
// Sized fonts kept per thread and font set before the cache starts afresh.
constexpr std::size_t MaxSizedFonts = 256;
// Font sets kept per thread (a process normally has one).
constexpr std::size_t MaxSetsPerThread = 4;

// MulDiv: a * b / c rounded half away from zero, clamped to int.
int MulDiv(long long a, long long b, long long c) {
  // Half the divisor is added away from zero because integer division truncates: 11 * 96 / 72 is
  // (1056 + 36) / 72 = 15, and -11 gives -15. c must be positive.
  const long long p = a * b;
  const long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return static_cast<int>(std::clamp<long long>(q, INT_MIN, INT_MAX));
}

// One glyph of one face at one size. Measuring fills just Advance; the bitmap fields wait until
// the glyph is first drawn.
struct TGlyphImage {
  int Advance = 0;  // whole pixels
  // Set once rendering has been tried, even if it failed; Coverage is then empty and nothing is
  // drawn.
  bool Rendered = false;
  int Left = 0;  // bitmap origin relative to the pen on the baseline (top is up)
  int Top = 0;
  int Width = 0;
  int Rows = 0;
  std::vector<std::uint8_t> Coverage;  // Width x Rows, 0..255
};

// Glyph numbers mean something only within their own face, so the two travel together.
struct TFaceRef {
  std::uint8_t Face;  // index into the family's faces of the style
  FT_UInt Glyph;
};

// One family in one style at one height value, on this thread.
struct TSizedFont {
  // Rows from the top of the cell down to the baseline.
  int Ascent = 0;
  int CellHeight = 0;
  int UnderlineTop = 0;  // rows below the baseline
  int UnderlineThickness = 1;
  int StrikeTop = 0;  // rows above the baseline (positive up)
  int StrikeThickness = 1;
  // Pixels per em in 26.6 fixed point, so 64 is one pixel.
  FT_F26Dot6 Ppem = 64;
  std::vector<FT_Face> Faces;  // owned by TSetFonts
  std::vector<FT_Size> Sizes;  // per face, created on first use
  std::vector<std::unordered_map<FT_UInt, TGlyphImage>> Glyphs;
  // -1 marks a code not measured yet, since 0 is a valid width. CodeGlyphs of the same code is
  // filled in the same step.
  std::array<int, 256> CodeAdvance;
  std::array<std::vector<TFaceRef>, 256> CodeGlyphs;
  // Borrowed, and indexed like Faces; LoadGlyph reads the synthetic style flags from it.
  const TFaceFile* Files = nullptr;

  TSizedFont() { CodeAdvance.fill(-1); }
  TSizedFont(const TSizedFont&) = delete;
  TSizedFont& operator=(const TSizedFont&) = delete;
  ~TSizedFont() {
    for (FT_Size size : Sizes) {
      if (size) FT_Done_Size(size);
    }
  }
};

// FreeType faces of one font set, opened on this thread.
struct TSetFonts {
  std::uint64_t Serial = 0;
  // Faces[family][style][k]; null until opened (or when the file is unreadable).
  std::vector<std::array<std::vector<FT_Face>, 4>> Faces;
  // Set at the first attempt to open a file, so an unreadable one is not tried again for each new
  // size.
  std::vector<std::array<std::vector<bool>, 4>> Tried;
  std::unordered_map<std::uint64_t, std::unique_ptr<TSizedFont>> Sized;

  TSetFonts() = default;
  TSetFonts(const TSetFonts&) = delete;
  TSetFonts& operator=(const TSetFonts&) = delete;
  ~TSetFonts() {
    // FT_Done_Face also destroys the sizes made on its face, so the FT_Done_Size calls of
    // ~TSizedFont have to come first.
    Sized.clear();  // sizes before their faces
    for (auto& styles : Faces) {
      for (auto& faces : styles) {
        for (FT_Face face : faces) {
          if (face) FT_Done_Face(face);
        }
      }
    }
  }
};

// Everything FreeType on one thread: an FT_Face is not thread-safe, so each
// thread opens its own library and faces and caches its own glyphs.
struct THreadFonts {
  FT_Library Library = nullptr;
  std::vector<std::unique_ptr<TSetFonts>> Sets;  // most recently added last

  THreadFonts() {
    // With a null Library no face opens: line heights then come from the fallback metrics in
    // SetMetrics and glyph advances stay 0.
    if (FT_Init_FreeType(&Library) != 0) Library = nullptr;
  }
  ~THreadFonts() {
    // The faces belong to the library, so they are closed before it.
    Sets.clear();
    if (Library) FT_Done_FreeType(Library);
  }

  TSetFonts& For(const TFontSet& fonts) {
    for (auto& set : Sets) {
      if (set->Serial == fonts.Serial()) return *set;
    }
    // Drops the set added first, even if it was used a moment ago, and with it the sized fonts
    // handed out from it.
    if (Sets.size() >= MaxSetsPerThread) Sets.erase(Sets.begin());
    auto set = std::make_unique<TSetFonts>();
    set->Serial = fonts.Serial();
    // Shapes the tables like the font set without opening a file; OpenFace does that when a size
    // first needs it.
    for (const auto& family : fonts.Families()) {
      auto& faces = set->Faces.emplace_back();
      auto& tried = set->Tried.emplace_back();
      for (int s = 0; s < 4; ++s) {
        faces[s].assign(family.Faces[s].size(), nullptr);
        tried[s].assign(family.Faces[s].size(), false);
      }
    }
    Sets.push_back(std::move(set));
    return *Sets.back();
  }
};

THreadFonts& Thread() {
  thread_local THreadFonts fonts;
  return fonts;
}

FT_Face OpenFace(THreadFonts& thread, TSetFonts& set, const TFontSet& fonts, int family, int style,
                 std::size_t k) {
  if (!set.Tried[family][style][k]) {
    set.Tried[family][style][k] = true;
    const TFaceFile& file = fonts.Families()[family].Faces[style][k];
    FT_Face face = nullptr;
    if (thread.Library && FT_New_Face(thread.Library, file.Path.c_str(), file.Index, &face) == 0) {
      set.Faces[family][style][k] = face;
    }
  }
  return set.Faces[family][style][k];
}

// Line metrics of the text face at the chosen height value.
void SetMetrics(TSizedFont& font, FT_Face text, int height) {
  long upem = 2048, ascent = 1854, descent = 434;  // used only when the face is unreadable
  long underlinePos = -217, underlineThick = 150, strikePos = 530, strikeThick = 102;
  if (text) {
    // Font units divide below, so a face that reports 0 must not pass it on.
    upem = std::max<long>(1, text->units_per_EM);
    ascent = text->ascender;
    // FreeType gives the descender as negative below the baseline; here descent is a positive
    // distance.
    descent = -text->descender;
    underlinePos = text->underline_position;
    underlineThick = text->underline_thickness;
    strikePos = ascent * 3 / 10;
    strikeThick = underlineThick;
    // The OS/2 table's Windows ascent and descent take precedence over the face's general ones
    // where they are filled in.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(text, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
      }
      if (os2->yStrikeoutSize > 0) {
        strikePos = os2->yStrikeoutPosition;
        strikeThick = os2->yStrikeoutSize;
      }
    }
    if (ascent + descent <= 0) ascent = upem, descent = 0;
  }
  double ppem;
  // A negative height is the em size, a positive one the whole cell. With the fallback metrics,
  // -16 gives 16 pixels per em, an ascent of 14 and a cell of 14 + 3 = 17; +16 gives about 14.3
  // pixels per em, an ascent of 13 and a cell of exactly 16.
  if (height < 0) {
    ppem = -height;
    font.Ascent = static_cast<int>(std::lround(ppem * ascent / upem));
    font.CellHeight = font.Ascent + static_cast<int>(std::lround(ppem * descent / upem));
  } else {
    ppem = double(height) * upem / (ascent + descent);
    font.Ascent = static_cast<int>(std::lround(double(height) * ascent / (ascent + descent)));
    font.CellHeight = height;
  }
  const double scale = ppem / upem;
  font.UnderlineThickness = std::max(1, static_cast<int>(std::lround(underlineThick * scale)));
  // FreeType's underline position is the middle of the stroke, so half the thickness is taken off
  // to get its top row. At 16 pixels per em the fallback -217 of 2048 becomes 2 rows below the
  // baseline with a thickness of 1.
  font.UnderlineTop =
      static_cast<int>(std::lround(-underlinePos * scale)) - font.UnderlineThickness / 2;
  font.StrikeThickness = std::max(1, static_cast<int>(std::lround(strikeThick * scale)));
  font.StrikeTop = static_cast<int>(std::lround(strikePos * scale));
  font.Ppem = std::max<FT_F26Dot6>(1, std::lround(ppem * 64));
}

TSizedFont* FindSized(const TFontSet& fonts, const TFont& font) {
  if (font.Height == 0 || fonts.Families().empty()) return nullptr;
  const int height = std::clamp(font.Height, -MaxFontHeight, MaxFontHeight);
  const int family = fonts.FamilyIndex(font.Name);
  const int style = font.Style & (fsBold | fsItalic);
  // Height fills the low 32 bits, style starts at bit 32 and family at bit 40. The cast to 32 bits
  // matters: a negative height widened directly would set the upper bits and make different fonts
  // collide. Underline and strikeout are left out, as TextOut draws them as plain bars.
  const std::uint64_t key =
      (std::uint64_t(family) << 40) | (std::uint64_t(style) << 32) | std::uint32_t(height);
  THreadFonts& thread = Thread();
  TSetFonts& set = thread.For(fonts);
  if (auto it = set.Sized.find(key); it != set.Sized.end()) return it->second.get();

  // Frees every sized font of the set, so pointers from earlier FindSized calls end here. Callers
  // must not keep one across a lookup of another font.
  if (set.Sized.size() >= MaxSizedFonts) set.Sized.clear();
  auto sized = std::make_unique<TSizedFont>();
  const auto& files = fonts.Families()[family].Faces[style];
  for (std::size_t k = 0; k < files.size(); ++k) {
    // Null faces are stored too, so that k means the same file in Faces, Files, Sizes and Glyphs.
    sized->Faces.push_back(OpenFace(thread, set, fonts, family, style, k));
  }
  sized->Files = files.data();
  sized->Sizes.assign(files.size(), nullptr);
  sized->Glyphs.resize(files.size());
  // The first face sets the line metrics even for text whose glyphs come from the others, so the
  // line height does not depend on the characters.
  SetMetrics(*sized, sized->Faces.empty() ? nullptr : sized->Faces[0], height);
  return set.Sized.emplace(key, std::move(sized)).first->second.get();
}

// Makes face k current at the font's size; false when the face is unusable.
bool Activate(TSizedFont& font, std::size_t k) {
  // The current size is state of the face, which all sized fonts of this family and style share.
  // It has to be set again before each load, or the glyph would come out at the size used last.
  FT_Face face = font.Faces[k];
  if (!face) return false;
  if (!font.Sizes[k]) {
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) return false;
    // FT_Request_Size acts on the face's active size, so the new one is activated before it is
    // asked for.
    FT_Activate_Size(size);
    // With a resolution of 0 the height is read as 26.6 pixels rather than points, and a width of
    // 0 means the same as the height.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_NOMINAL, 0, font.Ppem, 0, 0};
    if (FT_Request_Size(face, &request) != 0) {
      FT_Done_Size(size);
      return false;
    }
    font.Sizes[k] = size;
  }
  return FT_Activate_Size(font.Sizes[k]) == 0;
}

// Loads the glyph in the fixed rendering settings: light hinting, outlines
// only, synthetic styles where the family has no such file.
bool LoadGlyph(TSizedFont& font, std::size_t k, FT_UInt glyph) {
  if (!Activate(font, k)) return false;
  FT_Face face = font.Faces[k];
  if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return false;
  // Both change the outline in the slot, so they come before rendering. Emboldening also widens
  // the advance, which is why Glyph reads the advance after this.
  if (font.Files[k].SyntheticItalic) FT_GlyphSlot_Oblique(face->glyph);
  if (font.Files[k].SyntheticBold) FT_GlyphSlot_Embolden(face->glyph);
  return true;
}

TGlyphImage& Glyph(TSizedFont& font, std::size_t k, FT_UInt index, bool render) {
  // A glyph that fails to load keeps its entry with an advance of 0 and is not measured again.
  auto [it, added] = font.Glyphs[k].try_emplace(index);
  TGlyphImage& image = it->second;
  if (added && LoadGlyph(font, k, index)) {
    // Rounds 26.6 to the nearest pixel: 8.5 pixels are 544, and (544 + 32) >> 6 is 9.
    image.Advance = static_cast<int>((font.Faces[k]->glyph->advance.x + 32) >> 6);
  }
  if (render && !image.Rendered) {
    image.Rendered = true;
    // Loaded again even if just measured in an earlier call, because the face has one slot and
    // other glyphs may have replaced this one.
    if (LoadGlyph(font, k, index)) {
      FT_GlyphSlot slot = font.Faces[k]->glyph;
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
          slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const FT_Bitmap& bitmap = slot->bitmap;
        image.Left = slot->bitmap_left;
        image.Top = slot->bitmap_top;
        image.Width = static_cast<int>(bitmap.width);
        image.Rows = static_cast<int>(bitmap.rows);
        image.Coverage.resize(std::size_t(image.Width) * image.Rows);
        // Coverage is scaled to 0..255 by dividing by grays - 1; at least 2 keeps that divisor
        // from being 0.
        const int grays = std::max(2, int(bitmap.num_grays));
        for (int row = 0; row < image.Rows; ++row) {
          // Rows lie pitch bytes apart, which may be more than the width, so they are copied one
          // by one into the packed Coverage.
          const unsigned char* src = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
          for (int col = 0; col < image.Width; ++col) {
            image.Coverage[std::size_t(row) * image.Width + col] =
                static_cast<std::uint8_t>(src[col] * 255 / (grays - 1));
          }
        }
      }
    }
  }
  return image;
}

// Width of one byte of text. The family maps the byte to Unicode characters, possibly several,
// each with the face that draws it; their rounded advances are summed, and TextOut moves its pen
// by the same ones, so measured and drawn widths agree.
int CodeAdvance(TSizedFont& font, const TFontSet::TFamily& family, int style, unsigned char code) {
  if (font.CodeAdvance[code] >= 0) return font.CodeAdvance[code];
  int advance = 0;
  const std::u32string& text = family.Codes[code];
  const std::vector<std::uint8_t>& faceOf = family.FaceOf[style][code];
  std::vector<TFaceRef>& refs = font.CodeGlyphs[code];
  for (std::size_t i = 0; i < text.size() && i < faceOf.size(); ++i) {
    const std::uint8_t k = faceOf[i];
    if (k >= font.Faces.size()) continue;
    // Glyph 0, the face's mark for a missing character, also stands in when the face did not open;
    // it then has no width.
    const FT_UInt index = font.Faces[k] ? FT_Get_Char_Index(font.Faces[k], text[i]) : 0;
    refs.push_back({k, index});
    advance += Glyph(font, k, index, false).Advance;
  }
  font.CodeAdvance[code] = advance;
  return advance;
}

// pixel := color over pixel at coverage alpha, each channel rounded exactly:
// (t + 128 + ((t + 128) >> 8)) >> 8 is t / 255 rounded for t up to 255 * 255.
// Red and blue are blended together in the two 16-bit halves of one word.
void Blend(TColor& pixel, TColor color, unsigned alpha) {
  if (alpha == 0) return;
  if (alpha >= 255) {
    pixel = color;
    return;
  }
  const unsigned inv = 255 - alpha;
  // Each half is at most 255 * 255 + 128 = 65153 and fits its 16 bits, so blue does not carry into
  // red. For one channel, 200 over 100 at alpha 64 is 31900 + 128 = 32028, then (32028 + 125) >> 8
  // = 125.
  std::uint32_t rb = (color & 0xFF00FF) * alpha + (pixel & 0xFF00FF) * inv + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  unsigned g = ((color >> 8) & 0xFF) * alpha + ((pixel >> 8) & 0xFF) * inv + 128;
  g = (g + (g >> 8)) >> 8;
  pixel = rb | (g << 8);
}

// Fills [x0, x1) x [y0, y1), clipped, with one colour.
void Fill(TBitmap& bitmap, long long x0, long long y0, long long x1, long long y1, TColor c) {
  // The bounds are 64-bit so that callers can add widths to coordinates near the int limits
  // without overflow before the clipping here.
  x0 = std::max<long long>(x0, 0);
  y0 = std::max<long long>(y0, 0);
  x1 = std::min<long long>(x1, bitmap.Width());
  y1 = std::min<long long>(y1, bitmap.Height());
  for (long long y = y0; y < y1; ++y) {
    auto row = bitmap.Pixels().begin() + y * bitmap.Width();
    // Clipping can leave x1 below x0; the max turns that into an empty range instead of a reversed
    // one.
    std::fill(row + x0, row + std::max(x0, x1), c);
  }
}

}  // namespace

int TFont::Size() const { return -MulDiv(Height, 72, 96); }

// Points are 1/72 inch and pixels 1/96. The minus sign selects the em size: 10 points give -13,
// and Size turns -13 back into 10.
void TFont::SetSize(int points) { Height = -MulDiv(points, 96, 72); }

TBitmap::TBitmap(int width, int height)
    : Width_(std::max(width, 0)),
      Height_(std::max(height, 0)),
      Pixels_(std::size_t(Width_) * Height_, clWhite) {}

TColor TBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width_ || y >= Height_) return clWhite;
  return Pixels_[std::size_t(y) * Width_ + x];
}

// Keeps a pointer to the font set, which must outlive the canvas.
TCanvas::TCanvas(const TFontSet& fonts) : Fonts_(&fonts) {}

TCanvas::TCanvas(const TFontSet& fonts, TBitmap& bitmap) : Fonts_(&fonts), Bitmap_(&bitmap) {}

void TCanvas::FillRect(const TRect& r) {
  if (Bitmap_) Fill(*Bitmap_, r.Left, r.Top, r.Right, r.Bottom, BrushColor);
}

void TCanvas::MoveTo(int x, int y) {
  PenX_ = x;
  PenY_ = y;
}

void TCanvas::LineTo(int x, int y) {
  const int x0 = PenX_, y0 = PenY_;
  // The pen moves first, so it ends at the target even when nothing is drawn.
  MoveTo(x, y);
  if (!Bitmap_ || (x0 == x && y0 == y)) return;
  const long long w = std::max(PenWidth, 1);
  const long long before = w / 2;  // pixels above or left of the line
  if (y0 == y) {
    // The start pixel is drawn and the end pixel is not, in either direction: from 5 to 10 fills
    // 5..9, from 10 to 5 fills 6..10.
    const long long from = x > x0 ? x0 : (long long)x + 1;
    const long long to = x > x0 ? (long long)x : (long long)x0 + 1;
    Fill(*Bitmap_, from, y - before, to, y - before + w, PenColor);
  } else if (x0 == x) {
    const long long from = y > y0 ? y0 : (long long)y + 1;
    const long long to = y > y0 ? (long long)y : (long long)y0 + 1;
    Fill(*Bitmap_, x - before, from, x - before + w, to, PenColor);
  } else {
    // Bresenham, thin, the end point excluded.
    long long cx = x0, cy = y0;
    const long long dx = std::llabs((long long)x - x0), dy = -std::llabs((long long)y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    long long err = dx + dy;
    // Slanted lines ignore PenWidth. From (0,0) to (3,1), err starts at 3 - 1 = 2 and the pixels
    // are (0,0), (1,0) and (2,1); Fill clips each of them.
    while (cx != x || cy != y) {
      Fill(*Bitmap_, cx, cy, cx + 1, cy + 1, PenColor);
      const long long e2 = 2 * err;
      if (e2 >= dy) err += dy, cx += sx;
      if (e2 <= dx) err += dx, cy += sy;
    }
  }
}

int TCanvas::TextWidth(std::string_view text) {
  TSizedFont* font = FindSized(*Fonts_, Font);
  if (!font) return 0;
  const auto& family = Fonts_->Family(Font.Name);
  const int style = Font.Style & (fsBold | fsItalic);
  long long width = 0;
  for (char c : text) width += CodeAdvance(*font, family, style, static_cast<unsigned char>(c));
  return static_cast<int>(std::min<long long>(width, INT_MAX));
}

// The cell height of the font, whatever the text, even when it is empty.
int TCanvas::TextHeight(std::string_view) {
  TSizedFont* font = FindSized(*Fonts_, Font);
  return font ? font->CellHeight : 0;
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  if (!Bitmap_) return;
  TSizedFont* font = FindSized(*Fonts_, Font);
  if (!font) return;
  // Looks up the same font again and finds it cached, so the pointer held here stays valid.
  const int width = TextWidth(text);
  if (BackgroundMode == TBackgroundMode::Opaque) {
    // Painted before the glyphs, which are blended over it.
    Fill(*Bitmap_, x, y, (long long)x + width, (long long)y + font->CellHeight, BrushColor);
  }
  const auto& family = Fonts_->Family(Font.Name);
  const int style = Font.Style & (fsBold | fsItalic);
  const long long baseline = (long long)y + font->Ascent;
  long long pen = x;
  TBitmap& bitmap = *Bitmap_;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    // Called for its side effect of filling CodeGlyphs for this code; the width is not needed.
    CodeAdvance(*font, family, style, code);
    for (const TFaceRef& ref : font->CodeGlyphs[code]) {
      const TGlyphImage& g = Glyph(*font, ref.Face, ref.Glyph, true);
      const long long left = pen + g.Left, top = baseline - g.Top;
      // Limits the loops to the part of the glyph inside the bitmap: with left at -3 the columns
      // start at 3, and a glyph wholly outside gives an empty range.
      const long long c0 = std::max<long long>(0, -left);
      const long long c1 = std::min<long long>(g.Width, bitmap.Width() - left);
      const long long r0 = std::max<long long>(0, -top);
      const long long r1 = std::min<long long>(g.Rows, bitmap.Height() - top);
      for (long long r = r0; r < r1; ++r) {
        TColor* row = bitmap.Pixels().data() + (top + r) * bitmap.Width() + left;
        const std::uint8_t* coverage = g.Coverage.data() + r * g.Width;
        for (long long col = c0; col < c1; ++col) Blend(row[col], Font.Color, coverage[col]);
      }
      // Moves on even when the glyph was clipped away, so text starting left of the bitmap still
      // lines up.
      pen += g.Advance;
    }
  }
  if (Font.Style & fsUnderline) {
    const long long top = baseline + font->UnderlineTop;
    Fill(bitmap, x, top, (long long)x + width, top + font->UnderlineThickness, Font.Color);
  }
  if (Font.Style & fsStrikeOut) {
    // StrikeTop counts upwards from the baseline, hence the subtraction where the underline adds.
    const long long top = baseline - font->StrikeTop;
    Fill(bitmap, x, top, (long long)x + width, top + font->StrikeThickness, Font.Color);
  }
}

}  // namespace ormi
