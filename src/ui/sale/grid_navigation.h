#pragma once
// Where the cursor of the invoice grid goes on an arrow key: pure rules over the row count
// and the editable columns, so they are tested without a view. Enter always ends in the
// barcode box.
#include <vector>

namespace kova {

enum class NavKey { LEFT, RIGHT, UP, DOWN };

struct NavTarget {
  enum Kind { NONE, BARCODE, CELL };
  Kind kind = NONE;
  int row = -1;
  int column = -1;
};

// `editable`: the editable visible columns in order (the same on every row).
NavTarget navigate_grid(int row, int column, NavKey key, int row_count,
                        const std::vector<int>& editable);

}  // namespace kova
