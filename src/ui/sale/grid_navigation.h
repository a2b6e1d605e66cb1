#pragma once
// Where the cursor of the invoice grid goes on an arrow key or Enter: pure rules over the
// row count and the editable columns, so they are tested without a view.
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
// Enter in `column`: the quantity column goes back to the barcode box, others move to the
// next editable column, then to the next row, and from the last row back to the barcode box.
NavTarget enter_target(int row, int column, int quantity_column, int row_count,
                       const std::vector<int>& editable);

}  // namespace kova
