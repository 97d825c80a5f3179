#include "calendar/table.h"

#include <gtest/gtest.h>

#include "platform/glyphfont/glyph_font.h"
#include "util/rounding.h"

namespace ormi {
namespace {

using namespace std::string_view_literals;

const TFontSet& Fonts() {
  static const TFontSet fonts = LoadCalendarFonts();
  return fonts;
}

TEST(SplitRuns, FontCodesBeforeRuns) {
  struct TCase {
    std::string line;
    std::vector<std::pair<std::string, int>> runs;
  };
  const TCase cases[] = {
      {"\x01  12\x05NEW", {{"  12", 1}, {"NEW", 5}}},
      {"Sun\x02 x", {{"Sun", 0}, {" x", 2}}},  // leading text: font 0
      {"\x03\x07 a\x02\x09"
       "b",
       {{" a", 7}, {"b", 9}}},  // the last control byte counts
      {"", {}},
      {"\x01\x02", {}},
      {"\xff\x5f", {{"\xff\x5f", 0}}},  // bytes above 30 are text
  };
  for (const TCase& c : cases) {
    std::vector<TTextRun> runs = SplitRuns(c.line);
    ASSERT_EQ(runs.size(), c.runs.size()) << c.line;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].Text, c.runs[i].first);
      EXPECT_EQ(runs[i].FontCode, c.runs[i].second);
    }
  }
}

TEST(LineMetrics, RunsUseScaledHeightsAndRestoreTheFont) {
  TCanvas canvas(Fonts());
  canvas.Font = TFont{"Arial", 20, 0, clRed};
  const TFont before = canvas.Font;

  // Base 20: font 1 (x2.4) has height value 48, font 2 (x1.8) has 36.
  TCanvas probe(Fonts());
  probe.Font = TFont{"Arial", 48, fsBold, 0};
  const int day = probe.TextWidth("  12");
  const int dayHeight = probe.TextHeight("  12");
  probe.Font = TFont{std::string(OrmiFont), 36, 0, 0};
  const int event = probe.TextWidth(" x");
  const int eventHeight = probe.TextHeight(" x");

  const std::string line = "\x01  12\x02 x";
  EXPECT_EQ(LineWidth(canvas, line, CellFonts), day + event);
  EXPECT_EQ(LineHeight(canvas, line, CellFonts), std::max(dayHeight, eventHeight));
  EXPECT_EQ(canvas.Font, before);
  EXPECT_EQ(LineWidth(canvas, "\x01\x05", CellFonts), 0);
  EXPECT_EQ(LineHeight(canvas, "", CellFonts), 0);

  // A font code outside the table draws in its first entry rather than past its end.
  EXPECT_EQ(LineWidth(canvas, "\x1e  12", CellFonts), LineWidth(canvas, "  12", CellFonts));
}

// The laid-out width of a cell: its widest line plus 10 %.
int CellWidth(TCanvas& canvas, const TCellLines& cell) {
  int w = 0;
  for (const std::string& line : cell)
    w = std::max(w, static_cast<int>(RoundInt(LineWidth(canvas, line, CellFonts) * 1.1L)));
  return w;
}

// A 3 x 3 table: column 1 and row 2 stay empty.
T2DTableMultiFont SmallTable() {
  T2DTableMultiFont t(3, 3);
  AppendLine(t.Cells(0, 0), "\x00  Sun"sv);
  AppendLine(t.Cells(2, 0), "\x00  Wednesday"sv);
  AppendLine(t.Cells(0, 1), "\x01  1\x05NEW");
  AppendLine(t.Cells(0, 1), "\x02 short");
  AppendLine(t.Cells(2, 1), "\x01  2");
  AppendLine(t.Cells(2, 1), "\x03 a longer red line");
  AppendLine(t.Cells(2, 1), "\x08 emphasised");
  return t;
}

TEST(MultiFontTable, MeasureAndLayout) {
  T2DTableMultiFont t = SmallTable();
  TCanvas canvas(Fonts());
  t.MeasureCells(canvas, CellFonts);
  EXPECT_EQ(t.WidestRow(0), 1);
  EXPECT_EQ(t.WidestRow(1), -1);
  EXPECT_EQ(t.WidestRow(2), 1);
  EXPECT_EQ(t.TallestCol(0), 0);  // tie between two one-line cells: the first
  EXPECT_EQ(t.TallestCol(1), 2);
  EXPECT_EQ(t.TallestCol(2), -1);

  const TRect big{10, 20, 5000, 5000};
  t.LayoutCells(big, canvas, CellFonts, 24);
  EXPECT_EQ(canvas.Font.Height, 32);  // fits at the start size: a positive cell height
  EXPECT_EQ(t.ColLeft(0), 10);
  EXPECT_EQ(t.ColLeft(1), t.ColLeft(2));  // the empty column has width 0
  EXPECT_EQ(t.RowTop(0), 20);
  EXPECT_EQ(t.RowTop(2), 20 + t.TableHeight());  // the empty row adds no height
  EXPECT_EQ(t.ColLeft(2) + CellWidth(canvas, t.Cells(2, 1)), 10 + t.TableWidth());

  // A rectangle of about half the size shrinks the base height until it fits.
  const int fullWidth = t.TableWidth();
  const TRect half{0, 0, fullWidth / 2, t.TableHeight()};
  t.LayoutCells(half, canvas, CellFonts, 24);
  const int h = canvas.Font.Height;
  EXPECT_LT(h, 32);
  EXPECT_GT(h, 1);
  EXPECT_LE(t.TableWidth(), half.Right);
  EXPECT_LE(t.TableHeight(), half.Bottom);
  // One pixel more of base height would not have fitted.
  canvas.Font.Height = h + 1;
  EXPECT_GT(CellWidth(canvas, t.Cells(0, 1)) + CellWidth(canvas, t.Cells(2, 1)), half.Right);

  // Nothing fits a 3 x 3 pixel rectangle: base height 1, and the table overflows it.
  t.LayoutCells(TRect{0, 0, 3, 3}, canvas, CellFonts, 24);
  EXPECT_EQ(canvas.Font.Height, 1);
}

TEST(MultiFontTable, DrawsCellsAndGrid) {
  T2DTableMultiFont t = SmallTable();
  TCanvas measure(Fonts());
  t.MeasureCells(measure, CellFonts);
  const TRect r{5, 7, 2000, 2000};
  t.LayoutCells(r, measure, CellFonts, 12);

  TBitmap bitmap(t.TableWidth() + 20, t.TableHeight() + 20);
  TCanvas canvas(Fonts(), bitmap);
  canvas.Font = measure.Font;
  t.DrawCells(r, canvas, CellFonts, true);

  const int right = r.Left + t.TableWidth();
  const int bottom = r.Top + t.TableHeight();
  // Outline, vertical lines 2 pixels left of each column's left edge, horizontal
  // lines on each row's top edge.
  const int midY = (t.RowTop(1) + bottom) / 2;
  EXPECT_EQ(bitmap.Pixel(r.Left, midY), clBlack);
  EXPECT_EQ(bitmap.Pixel(right, midY), clBlack);
  EXPECT_EQ(bitmap.Pixel(t.ColLeft(1) - 2, midY), clBlack);
  EXPECT_EQ(bitmap.Pixel(t.ColLeft(1) - 1, midY), clWhite);
  EXPECT_EQ(bitmap.Pixel(right - 3, t.RowTop(1)), clBlack);
  EXPECT_EQ(bitmap.Pixel(right - 3, t.RowTop(1) + 1), clWhite);
  EXPECT_EQ(bitmap.Pixel(right - 3, bottom), clBlack);

  // The red line of cell (2, 1) is the only red ink, inside its line box.
  TCanvas m(Fonts());
  m.Font = measure.Font;
  const auto& cell = t.Cells(2, 1);
  const int top = t.RowTop(1) + LineHeight(m, cell[0], CellFonts);
  const int lineBottom = top + LineHeight(m, cell[1], CellFonts);
  int reds = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      TColor p = bitmap.Pixel(x, y);
      if (ColorRed(p) > 200 && ColorGreen(p) < 60 && ColorBlue(p) < 60) {
        ++reds;
        EXPECT_GE(y, top);
        EXPECT_LT(y, lineBottom);
        EXPECT_GE(x, t.ColLeft(2));
      }
    }
  EXPECT_GT(reds, 20);
}

TEST(SingleFontTable, WholeLinesInOneFont) {
  T2DTable t(2, 2);
  AppendLine(t.Cells(0, 0), "alpha");
  AppendLine(t.Cells(0, 1), "a much longer line");
  AppendLine(t.Cells(1, 1), "x");
  AppendLine(t.Cells(1, 1), "y");
  TCanvas canvas(Fonts());
  t.Measure(canvas, "Arial");
  EXPECT_EQ(t.WidestRow(0), 1);
  EXPECT_EQ(t.TallestCol(1), 1);  // two lines outweigh one
  t.Layout(TRect{0, 0, 4000, 4000}, canvas, 20, "Arial");
  const int w = static_cast<int>(RoundInt(canvas.TextWidth("a much longer line") * 1.1L));
  EXPECT_EQ(t.ColLeft(1), w);
  EXPECT_EQ(t.RowTop(1), static_cast<int>(RoundInt(canvas.TextHeight("alpha") * 1.1L)));

  TBitmap bitmap(t.TableWidth() + 4, t.TableHeight() + 4);
  TCanvas draw(Fonts(), bitmap);
  draw.Font = canvas.Font;
  t.Draw(TRect{0, 0, 4000, 4000}, draw, true);
  EXPECT_EQ(bitmap.Pixel(t.ColLeft(1) - 2, t.RowTop(1) + 2), clBlack);
  int ink = 0;  // the two lines of cell (1, 1) are drawn
  for (int y = t.RowTop(1) + 1; y < t.TableHeight(); ++y)
    for (int x = t.ColLeft(1); x < t.TableWidth() - 1; ++x) ink += bitmap.Pixel(x, y) != clWhite;
  EXPECT_GT(ink, 20);
}

}  // namespace
}  // namespace ormi
