/*
 * Lays out and draws a grid of text cells, choosing the largest font height at which the whole
 * table fits a rectangle. Pick notes the widest cell of each column and the tallest of each row at
 * one reference size, and Fit then measures just those cells at each height it tries. Fit leaves
 * column and row positions in the table and the chosen height in the canvas font, and drawing
 * relies on both. The order is therefore measure, lay out, optionally ScaleLayout, then draw. The
 * single-font and multi-font members share this machinery and differ in the width and height
 * functions they pass in.
 */
#include "calendar/table.h"

#include <algorithm>
#include <cstdlib>

#include "platform/glyphfont/glyph_font.h"
#include "util/rounding.h"

namespace ormi {

namespace {

// Colour bytes run blue, green, red from the high end, so 0xFF0000 is blue.
constexpr TColor clTeal = 0x808000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0xFF0000;

// The layout's margin, in extended precision.
constexpr long double CellMargin = 1.1L;

bool IsControl(unsigned char c) { return c <= LastControlByte; }

// Selects the font of `code` at base height `base`; codes outside the table
// fall back to its first entry.
void SelectFont(TCanvas& canvas, TCellFontTable fonts, unsigned char code, int base) {
  // Without entries there is no first one to fall back to, so the canvas font stays as it is.
  if (fonts.empty()) return;
  const TCellFont& f = code < fonts.size() ? fonts[code] : fonts[0];
  canvas.Font.Name = std::string(f.Name);
  canvas.Font.Style = f.Style;
  canvas.Font.Color = f.Colour;
  // The factor applies to the base height, not to the current font height, which the previous run
  // has already scaled: base 20 gives 48 at 2.4 and 36 at 1.8.
  canvas.Font.Height = static_cast<int>(RoundInt(static_cast<long double>(base) * f.SizeFactor));
}

// Calls fn(run) for every run of the line, left to right.
template <class Fn>
void ScanRuns(std::string_view line, Fn fn) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsControl(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < line.size() && !IsControl(static_cast<unsigned char>(line[i]))) ++i;
    // The loops consume whole runs, so the byte before a start above 0 is a control byte. In
    // "\x03\x07 a" the run starts at 2 and takes code 7.
    unsigned char code = start > 0 ? static_cast<unsigned char>(line[start - 1]) : 0;
    fn(TTextRun{line.substr(start, i - start), code});
  }
}

// Calls fn(text) for every run of the line with its font selected, and
// restores the canvas font afterwards.
template <class Fn>
void ForEachRun(TCanvas& canvas, std::string_view line, TCellFontTable fonts, Fn fn) {
  const TFont saved = canvas.Font;
  const int base = saved.Height;
  SelectFont(canvas, fonts, 0, base);
  ScanRuns(line, [&](const TTextRun& run) {
    // A run at the start of the line keeps the first entry selected above.
    if (run.Text.data() != line.data()) SelectFont(canvas, fonts, run.FontCode, base);
    fn(run.Text);
  });
  canvas.Font = saved;
}

// Each line is widened and rounded on its own, before any sum or maximum: 48 pixels become 53.
int Widen(int pixels) { return static_cast<int>(RoundInt(pixels * CellMargin)); }

}  // namespace

// The position is the font code, so entries must stay in the order of TFontCode.
const std::array<TCellFont, 10> CellFonts = {{
    {"Arial", 2.0f, fsBold, clBlack},
    {"Arial", 2.4f, fsBold, clTeal},
    {OrmiFont, 1.8f, 0, clBlack},
    {OrmiFont, 1.8f, 0, clRed},
    {OrmiFont, 1.8f, 0, clGreen},
    {OrmiFont, 1.8f, 0, clBlue},
    {OrmiFont, 1.8f, fsItalic | fsUnderline, clBlack},
    {OrmiFont, 1.8f, fsItalic | fsUnderline, clRed},
    {OrmiFont, 1.8f, fsItalic | fsUnderline, clGreen},
    {OrmiFont, 1.8f, fsBold, clBlue},
}};

// The runs are views into the line's own storage and must not outlive it.
std::vector<TTextRun> SplitRuns(std::string_view line) {
  std::vector<TTextRun> runs;
  ScanRuns(line, [&](const TTextRun& run) { runs.push_back(run); });
  return runs;
}

int LineWidth(TCanvas& canvas, std::string_view line, TCellFontTable fonts) {
  int w = 0;
  ForEachRun(canvas, line, fonts, [&](std::string_view run) { w += canvas.TextWidth(run); });
  return w;
}

int LineHeight(TCanvas& canvas, std::string_view line, TCellFontTable fonts) {
  int h = 0;
  ForEachRun(canvas, line, fonts,
             [&](std::string_view run) { h = std::max(h, canvas.TextHeight(run)); });
  return h;
}

void DrawLine(int x, int y, TCanvas& canvas, std::string_view line, TCellFontTable fonts) {
  ForEachRun(canvas, line, fonts, [&](std::string_view run) {
    // TextOut places the top of the text, so each run's own height is subtracted: with y = 100,
    // runs 50 and 40 high start at 50 and 60 and share their bottom.
    canvas.TextOut(x, y - canvas.TextHeight(run), run);
    x += canvas.TextWidth(run);
  });
}

// The base is built first with the clamped counts, so the vectors are sized to match the cells.
T2DTable::T2DTable(int colCount, int rowCount)
    : T2DStringList(std::clamp(colCount, 0, MaxTableCols), std::clamp(rowCount, 0, MaxTableRows)),
      WidestRow_(ColCount(), -1),
      TallestCol_(RowCount(), -1),
      ColLeft_(ColCount(), 0),
      RowTop_(RowCount(), 0) {}

// A column is judged by its widest single line, a row by the summed line heights of a cell. The
// strict comparison from 0 keeps the first of equal cells and leaves -1 where nothing has a size.
template <class WidthOf, class HeightOf>
void T2DTable::Pick(WidthOf width, HeightOf height) {
  for (int c = 0; c < ColCount(); ++c) {
    int best = 0;
    WidestRow_[c] = -1;
    for (int r = 0; r < RowCount(); ++r) {
      for (const std::string& line : Cells(c, r)) {
        int w = width(line);
        if (w > best) {
          best = w;
          WidestRow_[c] = r;
        }
      }
    }
  }
  for (int r = 0; r < RowCount(); ++r) {
    int best = 0;
    TallestCol_[r] = -1;
    for (int c = 0; c < ColCount(); ++c) {
      int s = 0;
      for (const std::string& line : Cells(c, r)) s += height(line);
      if (s > best) {
        best = s;
        TallestCol_[r] = c;
      }
    }
  }
}

template <class WidthOf, class HeightOf>
void T2DTable::Fit(const TRect& r, TCanvas& canvas, int startSize, WidthOf width, HeightOf height) {
  Scale_ = 1;
  canvas.Font.SetSize(startSize);
  // The loop counts down to exactly 1, so the start must be at least 1. The absolute value turns a
  // character height into a cell height.
  int h = std::max(1, std::abs(canvas.Font.Height));
  int x = 0;
  int y = 0;
  for (;;) {
    canvas.Font.Height = h;
    // The heights first: they come from the fonts' metrics alone, while a
    // width loads every glyph of its line at this size. A size whose rows
    // are too tall is passed over without measuring a width.
    y = 0;
    // A row with nothing to measure adds no height, so the next row gets the same top.
    for (int row = 0; row < RowCount(); ++row) {
      RowTop_[row] = r.Top + y;
      if (TallestCol_[row] >= 0)
        for (const std::string& line : Cells(TallestCol_[row], row)) y += Widen(height(line));
    }
    const bool heightFits = r.Bottom - r.Top >= y;
    // At height 1 the widths are measured even if the rows are too tall, so that the columns are
    // placed before the loop ends with an overflowing table.
    if (heightFits || h == 1) {
      x = 0;
      for (int c = 0; c < ColCount(); ++c) {
        ColLeft_[c] = r.Left + x;
        int w = 0;
        if (WidestRow_[c] >= 0)
          for (const std::string& line : Cells(c, WidestRow_[c]))
            w = std::max(w, Widen(width(line)));
        x += w;
      }
      if ((r.Right - r.Left >= x && heightFits) || h == 1) break;
    }
    --h;
  }
  TableWidth_ = x;
  TableHeight_ = y;
}

// The positions include the rectangle's origin, so drawing needs a rectangle whose left and top
// are multiplied too: a column at 60 in a rectangle at 10 moves to 120 and 20 for factor 2.
// Repeated calls multiply up.
void T2DTable::ScaleLayout(int factor) {
  factor = std::clamp(factor, 1, 4);
  for (int& x : ColLeft_) x *= factor;
  for (int& y : RowTop_) y *= factor;
  TableWidth_ *= factor;
  TableHeight_ *= factor;
  Scale_ *= factor;
}

// The outline starts from r but the inner lines use stored positions, so r must have the origin of
// the layout.
void T2DTable::DrawGrid(const TRect& r, TCanvas& canvas) const {
  const int right = r.Left + TableWidth_;
  const int bottom = r.Top + TableHeight_;
  canvas.MoveTo(r.Left, r.Top);
  canvas.LineTo(right, r.Top);
  canvas.LineTo(right, bottom);
  canvas.LineTo(r.Left, bottom);
  canvas.LineTo(r.Left, r.Top);
  for (int c = 1; c < ColCount(); ++c) {
    // The line stands left of the column's text, in the gap left by the widening of the previous
    // column.
    canvas.MoveTo(ColLeft_[c] - 2 * Scale_, r.Top);
    canvas.LineTo(ColLeft_[c] - 2 * Scale_, bottom);
  }
  for (int row = 1; row < RowCount(); ++row) {
    canvas.MoveTo(r.Left, RowTop_[row]);
    canvas.LineTo(right, RowTop_[row]);
  }
}

// The size serves just to compare cells. The canvas keeps this font afterwards.
void T2DTable::Measure(TCanvas& canvas, std::string_view fontName) {
  canvas.Font.Name = std::string(fontName);
  canvas.Font.SetSize(15);
  Pick([&](const std::string& line) { return canvas.TextWidth(line); },
       [&](const std::string& line) { return canvas.TextHeight(line); });
}

void T2DTable::Layout(const TRect& r, TCanvas& canvas, int startSize, std::string_view fontName) {
  canvas.Font.Name = std::string(fontName);
  Fit(
      r, canvas, startSize, [&](const std::string& line) { return canvas.TextWidth(line); },
      [&](const std::string& line) { return canvas.TextHeight(line); });
}

void T2DTable::Draw(const TRect& r, TCanvas& canvas, bool grid) {
  for (int c = 0; c < ColCount(); ++c) {
    for (int row = 0; row < RowCount(); ++row) {
      int y = RowTop_[row];
      for (const std::string& line : Cells(c, row)) {
        canvas.TextOut(ColLeft_[c], y, line);
        // The height may be negative (a character height), but lines must advance downwards.
        y += std::abs(canvas.Font.Height);
      }
    }
  }
  canvas.PenColor = clBlack;
  canvas.PenWidth = Scale_;
  if (grid) DrawGrid(r, canvas);
}

void T2DTableMultiFont::MeasureCells(TCanvas& canvas, TCellFontTable fonts) {
  canvas.Font.SetSize(19);
  Pick([&](const std::string& line) { return LineWidth(canvas, line, fonts); },
       [&](const std::string& line) { return LineHeight(canvas, line, fonts); });
}

// LineWidth and LineHeight put the canvas font back after each line, so Fit's base height survives
// the measuring and is still set at the end.
void T2DTableMultiFont::LayoutCells(const TRect& r, TCanvas& canvas, TCellFontTable fonts,
                                    int startSize) {
  Fit(
      r, canvas, startSize, [&](const std::string& line) { return LineWidth(canvas, line, fonts); },
      [&](const std::string& line) { return LineHeight(canvas, line, fonts); });
}

void T2DTableMultiFont::DrawCells(const TRect& r, TCanvas& canvas, TCellFontTable fonts,
                                  bool grid) {
  for (int c = 0; c < ColCount(); ++c) {
    for (int row = 0; row < RowCount(); ++row) {
      int y = RowTop_[row];
      for (const std::string& line : Cells(c, row)) {
        // DrawLine wants the bottom edge, so the line's height is found first. A line without runs
        // has height 0 and takes no space.
        int lh = LineHeight(canvas, line, fonts);
        DrawLine(ColLeft_[c], y + lh, canvas, line, fonts);
        y += lh;
      }
    }
  }
  canvas.PenColor = clBlack;
  canvas.PenWidth = Scale_;
  if (grid) DrawGrid(r, canvas);
}

}  // namespace ormi
