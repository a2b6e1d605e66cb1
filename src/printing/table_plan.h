#pragma once
// Where the cells of the drawn item table go. The columns take their share of the paper
// when every number fits its share; otherwise the columns of numbers widen to what they
// hold and the name column gives up the room, and when even that leaves the name too
// little, the name gets lines of its own across the row and the numbers go on lines
// below it. Numbers are never cut or wrapped; only the name is.
#include <vector>

namespace kova {

struct TableCell {
  int left = 0;
  int right = 0;
  // 0: on the row's first line, beside the name; k > 0: on the k-th line under the name.
  int line = 0;
};

struct TablePlan {
  std::vector<TableCell> cells;  // one per column; column 1 holds the name
  // Lines of numbers under the name; 0 when every cell sits beside the name.
  int number_lines = 0;
};

// `needs`: the width each column needs to hold its widest text with padding (the name
// column's entry is ignored); `min_name`: the narrowest the name column may become.
TablePlan plan_table(int left, int right, const std::vector<double>& fractions,
                     const std::vector<int>& needs, int min_name);

}  // namespace kova
