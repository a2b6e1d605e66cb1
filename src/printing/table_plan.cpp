#include "printing/table_plan.h"

#include <algorithm>
#include <cstddef>

namespace kova {
namespace {

TablePlan _side_by_side(int left, const std::vector<int>& widths, int right) {
  TablePlan plan;
  int x = left;
  for (size_t i = 0; i < widths.size(); ++i) {
    const int end = i + 1 == widths.size() ? right : x + widths[i];
    plan.cells.push_back({x, end, 0});
    x = end;
  }
  return plan;
}

}  // namespace

TablePlan plan_table(int left, int right, const std::vector<double>& fractions,
                     const std::vector<int>& needs, int min_name) {
  const int usable = right - left;
  const size_t columns = fractions.size();
  std::vector<int> widths;
  for (double fraction : fractions) widths.push_back(static_cast<int>(fraction * usable));
  int rest = usable;
  for (size_t i = 0; i + 1 < columns; ++i) rest -= widths[i];
  if (columns > 0) widths.back() = rest;  // rounding losses go to the last column
  auto need = [&](size_t i) { return i < needs.size() ? needs[i] : 0; };

  bool fits = true;
  for (size_t i = 0; i < columns; ++i) fits = fits && (i == 1 || widths[i] >= need(i));
  if (fits || columns < 3) return _side_by_side(left, widths, right);

  // Widen the columns of numbers; the name column gives up the room.
  std::vector<int> widened = widths;
  int name = usable;
  for (size_t i = 0; i < columns; ++i) {
    if (i == 1) continue;
    widened[i] = std::max(widths[i], need(i));
    name -= widened[i];
  }
  if (name >= min_name) {
    widened[1] = name;
    return _side_by_side(left, widened, right);
  }

  // The name across the row after the first column; the numbers on lines under it, as
  // many to a line as fit, each line's spare room shared by the columns' fractions.
  TablePlan plan;
  const int first = std::min(widened[0], usable / 2);
  const int start = left + first;
  const int room = right - start;
  plan.cells.resize(columns);
  plan.cells[0] = {left, start, 0};
  plan.cells[1] = {start, right, 0};
  std::vector<std::vector<size_t>> lines;
  int used = 0;
  for (size_t i = 2; i < columns; ++i) {
    if (lines.empty() || used + need(i) > room) {
      lines.emplace_back();
      used = 0;
    }
    lines.back().push_back(i);
    used += need(i);
  }
  for (size_t l = 0; l < lines.size(); ++l) {
    int spare = room;
    double share = 0;
    for (size_t i : lines[l]) {
      spare -= need(i);
      share += fractions[i];
    }
    spare = std::max(spare, 0);
    int x = start;
    for (size_t k = 0; k < lines[l].size(); ++k) {
      const size_t i = lines[l][k];
      const int width = need(i) + (share > 0 ? static_cast<int>(spare * fractions[i] / share) : 0);
      const int end = k + 1 == lines[l].size() ? right : std::min(right, x + width);
      plan.cells[i] = {x, end, static_cast<int>(l) + 1};
      x = end;
    }
  }
  plan.number_lines = static_cast<int>(lines.size());
  return plan;
}

}  // namespace kova
