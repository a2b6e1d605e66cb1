/*
 * Works out the next target from the current cell, the arrow key, the row count and the editable
 * columns, touching no widget or document. Up from the top row leads to the barcode box; other
 * moves stop at the grid's edges.
 */
#include "ui/sale/grid_navigation.h"

#include <algorithm>

namespace kova {
namespace {

NavTarget cell(int row, int column) { return {NavTarget::CELL, row, column}; }
NavTarget barcode() { return {NavTarget::BARCODE, -1, -1}; }

}  // namespace

NavTarget navigate_grid(int row, int column, NavKey key, int row_count,
                        const std::vector<int>& editable) {
  if (row_count <= 0) return {};
  row = std::clamp(row, 0, row_count - 1);
  // Tested before the empty-list check, so Up still reaches the barcode box when no column is
  // editable.
  if (key == NavKey::UP && row == 0) return barcode();
  if (editable.empty()) return {};
  const auto at = std::find(editable.begin(), editable.end(), column);
  if (key == NavKey::LEFT || key == NavKey::RIGHT) {
    if (at == editable.end()) return cell(row, editable.front());
    const long i = at - editable.begin();
    // With editable {2, 5, 7}, Right from 5 goes from i = 1 to 2, column 7; another Right is
    // clamped at 2 and stays there.
    const long next = std::clamp<long>(i + (key == NavKey::LEFT ? -1 : 1), 0,
                                       static_cast<long>(editable.size()) - 1);
    return cell(row, editable[static_cast<std::size_t>(next)]);
  }
  const int next_row = std::clamp(row + (key == NavKey::UP ? -1 : 1), 0, row_count - 1);
  return cell(next_row, at != editable.end() ? column : editable.front());
}

}  // namespace kova
