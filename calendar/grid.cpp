/*
 * Builds up a cell's text, one length-limited line at a time.
 */
#include "calendar/grid.h"

namespace ormi {

void AppendLine(TCellLines& cell, std::string_view line) {
  cell.emplace_back(line.substr(0, MaxLineLength));
}

}  // namespace ormi
