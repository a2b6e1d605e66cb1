#pragma once
// Where the cells of the character-grid item table go. The columns keep their widths
// when every number fits; otherwise the columns of numbers widen to what they hold and
// the name column gives up the room, and when even that leaves the name too little, the
// name gets the row's first line across the table and the numbers go on lines below it.
// Numbers are never cut; only the name is wrapped.
#include <map>
#include <string>
#include <vector>

namespace kova {

struct GridColumn {
  std::string key;  // empty: a blank cell (under the serial number on a line of numbers)
  std::string heading;
  char align;  // 'l', 'c' or 'r'
  int width;
};

// Lines of one table row, each a list of cells joined by vertical bars; line 0 holds
// the name, every further line numbers only.
struct GridPlan {
  std::vector<std::vector<GridColumn>> lines;
  bool stacked() const { return lines.size() > 1; }
};

// `base`: the columns at their usual widths (one of them keyed "name"); `needs`: the
// widest text of each number column, heading included; `width`: the line width.
GridPlan plan_grid(const std::vector<GridColumn>& base, const std::map<std::string, int>& needs,
                   int width);

// Positions of the inner vertical bars of a line of cells.
std::vector<int> grid_bars(const std::vector<GridColumn>& line);

// A border between two lines of cells (either may be empty, at the top or bottom of
// the table), in code page 437: tees and crosses where bars meet it.
std::string grid_border(const std::vector<GridColumn>* above, const std::vector<GridColumn>* below,
                        int width);

}  // namespace kova
