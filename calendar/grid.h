#pragma once
// Grids of cells addressed by (column, row), both counted from 0: the storage
// under the month table. A cell of a string grid is a list of text lines.
#include <string>
#include <string_view>
#include <vector>

namespace ormi {

// A column-major grid of values, every slot default-constructed at creation.
template <class T>
class T2DList {
 public:
  T2DList(int colCount, int rowCount)
      : ColCount_(colCount < 0 ? 0 : colCount), RowCount_(rowCount < 0 ? 0 : rowCount) {
    Columns_.resize(ColCount_, std::vector<T>(RowCount_));
  }
  int ColCount() const { return ColCount_; }
  int RowCount() const { return RowCount_; }
  // The slot at (col, row); the caller keeps both inside the counts.
  T& At(int col, int row) { return Columns_[col][row]; }
  const T& At(int col, int row) const { return Columns_[col][row]; }

 private:
  int ColCount_;
  int RowCount_;
  std::vector<std::vector<T>> Columns_;
};

// One cell: its text lines in the order they were appended. A line is at most
// 255 bytes (longer ones are cut when appended with AppendLine).
using TCellLines = std::vector<std::string>;

inline constexpr std::size_t MaxLineLength = 255;

// Appends line to cell, cut to MaxLineLength bytes.
void AppendLine(TCellLines& cell, std::string_view line);

// A grid whose every slot is a cell, created empty.
class T2DStringList {
 public:
  T2DStringList(int colCount, int rowCount) : Grid_(colCount, rowCount) {}
  virtual ~T2DStringList() = default;
  int ColCount() const { return Grid_.ColCount(); }
  int RowCount() const { return Grid_.RowCount(); }
  TCellLines& Cells(int col, int row) { return Grid_.At(col, row); }
  const TCellLines& Cells(int col, int row) const { return Grid_.At(col, row); }

 private:
  T2DList<TCellLines> Grid_;
};

}  // namespace ormi
