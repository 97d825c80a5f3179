#pragma once
// The month table: a grid of cells whose lines switch fonts in mid-line,
// measured, laid out into a rectangle of a picture (shrinking the font until
// the table fits) and drawn with its grid.
//
// Cell text convention: bytes 0..30 of a line are control bytes and are never
// drawn; every other byte is text. A run is a maximal sequence of text bytes;
// the control byte just before it is its font code, an index into the font
// table (when several stand together the last counts). A run at the very
// start of a line uses font code 0.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/grid.h"
#include "platform/canvas/canvas.h"

namespace ormi {

// One entry of a font table: the canvas font of a run is Name, Style and
// Colour with the height value round(H x SizeFactor), H being the canvas
// font's height value when the line is measured or drawn (a negative H, a
// character height, stays negative).
struct TCellFont {
  std::string_view Name;
  float SizeFactor = 1;
  std::uint8_t Style = 0;  // fsBold | fsItalic | fsUnderline | fsStrikeOut
  TColor Colour = clBlack;
};

using TCellFontTable = std::span<const TCellFont>;

// Font codes of the month table.
enum TFontCode : std::uint8_t {
  fcWeekday = 0,    // Arial bold black: weekday names, runs without a code
  fcDayNumber = 1,  // Arial bold teal
  fcEvent = 2,      // glyph font, black, red, green
  fcEventRed = 3,
  fcEventGreen = 4,
  fcPhase = 5,      // glyph font blue: the phase of a day without a change
  fcEventEmph = 6,  // glyph font italic underlined, black, red, green
  fcEventEmphRed = 7,
  fcEventEmphGreen = 8,
  fcPhaseChange = 9,  // glyph font bold blue: a phase change with its time
};

// The fixed font table of the month table, codes 0..9.
extern const std::array<TCellFont, 10> CellFonts;

// Largest control byte; bytes above it are text.
inline constexpr unsigned char LastControlByte = 30;
// Column and row counts a table can lay out.
inline constexpr int MaxTableCols = 101;
inline constexpr int MaxTableRows = 101;

// A run of a line: its text and font code (0 when it starts the line).
struct TTextRun {
  std::string_view Text;
  unsigned char FontCode = 0;
};
// The runs of a line, left to right.
std::vector<TTextRun> SplitRuns(std::string_view line);

// Width in pixels of the line drawn with the font codes: the sum of the runs'
// text widths. A line without runs has width 0. Leaves the canvas font as found.
int LineWidth(TCanvas& canvas, std::string_view line, TCellFontTable fonts);
// Height in pixels of the line: the largest text height of its runs (0 without runs).
int LineHeight(TCanvas& canvas, std::string_view line, TCellFontTable fonts);
// Draws the line with every run standing on the bottom line y, starting at x,
// on the brush colour. Leaves the canvas font as found.
void DrawLine(int x, int y, TCanvas& canvas, std::string_view line, TCellFontTable fonts);

// A grid of cells with the results of measuring and laying it out. Counts
// above MaxTableCols or MaxTableRows are cut to them.
class T2DTable : public T2DStringList {
 public:
  T2DTable(int colCount, int rowCount);

  // Single-font members: whole lines in one canvas font.
  // Picks the widest and tallest cells with `fontName` at 15 points.
  virtual void Measure(TCanvas& canvas, std::string_view fontName);
  // Lays out as LayoutCells does, in `fontName`.
  virtual void Layout(const TRect& r, TCanvas& canvas, int startSize, std::string_view fontName);
  // Draws each line with its top at the running y, which then advances by the
  // absolute font height; then the grid when `grid` is set.
  virtual void Draw(const TRect& r, TCanvas& canvas, bool grid);

  // Results of the last measuring (-1: the column or row has nothing to measure)
  // and layout.
  int WidestRow(int col) const { return WidestRow_[col]; }    // row of the column's widest cell
  int TallestCol(int row) const { return TallestCol_[row]; }  // column of the row's tallest cell
  int ColLeft(int col) const { return ColLeft_[col]; }
  int RowTop(int row) const { return RowTop_[row]; }
  int TableWidth() const { return TableWidth_; }
  int TableHeight() const { return TableHeight_; }
  // Multiplies the last layout's places and sizes by `factor` (1 to 4), so
  // that drawing with a canvas font `factor` times as high gives the same
  // table `factor` times as large, its grid lines `factor` pixels wide. The
  // next layout starts again from the plain size.
  void ScaleLayout(int factor);

 protected:
  template <class WidthOf, class HeightOf>
  void Pick(WidthOf width, HeightOf height);
  template <class WidthOf, class HeightOf>
  void Fit(const TRect& r, TCanvas& canvas, int startSize, WidthOf width, HeightOf height);
  void DrawGrid(const TRect& r, TCanvas& canvas) const;

  std::vector<int> WidestRow_;
  std::vector<int> TallestCol_;
  std::vector<int> ColLeft_;
  std::vector<int> RowTop_;
  int TableWidth_ = 0;
  int TableHeight_ = 0;
  int Scale_ = 1;
};

// The month table: lines drawn with font codes.
class T2DTableMultiFont : public T2DTable {
 public:
  using T2DTable::T2DTable;

  // At 19 points (a character height): for each column the cell with the
  // widest line, for each row the cell with the largest sum of line heights.
  // Ties keep the first cell found; the choice is reused at every size.
  void MeasureCells(TCanvas& canvas, TCellFontTable fonts);
  // From startSize points down, one pixel of base height at a time, until the
  // table (lines widened and heightened by 10 %) fits r or the base height is
  // 1. Leaves the canvas font at the base height found (a cell height).
  void LayoutCells(const TRect& r, TCanvas& canvas, TCellFontTable fonts, int startSize);
  // Draws every cell's lines stacked at their plain heights from its row's
  // top edge, then the grid when `grid` is set.
  void DrawCells(const TRect& r, TCanvas& canvas, TCellFontTable fonts, bool grid);
};

}  // namespace ormi
