/*
 * Plans how the cells of one table row are laid out, then draws the borders that fit that plan.
 * plan_grid tries the usual widths, then wider numbers, then stacked lines, and returns at the
 * first that works. grid_border gets the bar positions of the lines above and below from grid_bars
 * and picks a joint for each. Widths leave out the bars, so a line of n cells takes its widths
 * plus n + 1 characters.
 */
#include "printing/receipt_grid.h"

#include <algorithm>

namespace kova {
namespace {

// A column without an entry in `needs` keeps its own width, and a smaller need doesn't shrink it.
int _need(const std::map<std::string, int>& needs, const GridColumn& c) {
  const auto it = needs.find(c.key);
  return std::max(c.width, it == needs.end() ? 0 : it->second);
}

bool _number(const GridColumn& c) { return c.key != "name" && c.key != "sn"; }

}  // namespace

GridPlan plan_grid(const std::vector<GridColumn>& base, const std::map<std::string, int>& needs,
                   int width) {
  GridPlan plan;
  bool fits = true;
  for (const auto& c : base) fits = fits && (!_number(c) || _need(needs, c) <= c.width);
  if (fits) {
    plan.lines.push_back(base);
    return plan;
  }
  // Widen the numbers at the name's expense while the name keeps a useful width.
  std::vector<GridColumn> widened = base;
  // One bar per column plus the closing one: 5 columns in 48 characters leave 42 for cells, from
  // which the other columns are then taken.
  int name_width = width - static_cast<int>(base.size() + 1);
  int base_name = 0;
  for (auto& c : widened) {
    if (c.key == "name") {
      base_name = c.width;
      continue;
    }
    if (_number(c)) c.width = _need(needs, c);
    name_width -= c.width;
  }
  // At width 48 the name must keep 12 characters, or its usual width if that is smaller.
  const int least_name = std::min(base_name, std::max(6, width / 4));
  if (name_width >= least_name) {
    for (auto& c : widened) {
      if (c.key == "name") c.width = name_width;
    }
    plan.lines.push_back(widened);
    return plan;
  }

  // The name across the row; the numbers on lines under it, as many to a line as fit,
  // each line's spare room shared by the columns' usual widths.
  std::vector<GridColumn> first;
  GridColumn blank{"", "", 'c', 0};
  int room = width - 2;  // the outer bars
  for (const auto& c : base) {
    if (c.key == "sn") {
      first.push_back(c);
      blank.width = c.width;
      room -= c.width + 1;
    }
  }
  first.push_back({"name", "Name", 'l', room});
  plan.lines.push_back(first);
  std::vector<std::vector<GridColumn>> groups;
  int used = 0;
  for (const auto& c : base) {
    if (!_number(c)) continue;
    const int need = _need(needs, c);
    // With room 26 and needs 8, 8 and 9, the first two use 17; the third would make 27, so it
    // opens a new line.
    if (groups.empty() || used + need + (used > 0 ? 1 : 0) > room) {
      groups.emplace_back();
      used = 0;
    }
    used += need + (used > 0 ? 1 : 0);
    GridColumn cell = c;
    cell.width = need;
    groups.back().push_back(cell);
  }
  for (auto& group : groups) {
    int spare = room - static_cast<int>(group.size() - 1);
    int share = 0;
    for (const auto& c : group) {
      spare -= c.width;
      share += _need(needs, c);
    }
    spare = std::max(0, spare);
    int given = 0;
    for (std::size_t i = 0; i < group.size(); ++i) {
      // Spare room is shared by needed width and the last column takes the rounding remainder. Two
      // columns of 8 in room 26 have 9 spare: 4 and 5, so the line fills exactly.
      const int extra = i + 1 == group.size() ? spare - given
                                              : spare * _need(needs, group[i]) / std::max(1, share);
      group[i].width += extra;
      given += extra;
    }
    std::vector<GridColumn> line;
    if (blank.width > 0) line.push_back(blank);
    line.insert(line.end(), group.begin(), group.end());
    plan.lines.push_back(line);
  }
  return plan;
}

std::vector<int> grid_bars(const std::vector<GridColumn>& line) {
  std::vector<int> bars;
  int x = 0;
  // The last cell is left out because its right bar is the outer one. Widths 3, 10, 5 give bars at
  // 4 and 15.
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    x += 1 + line[i].width;
    bars.push_back(x);
  }
  return bars;
}

std::string grid_border(const std::vector<GridColumn>* above, const std::vector<GridColumn>* below,
                        int width) {
  const std::vector<int> up = above ? grid_bars(*above) : std::vector<int>();
  const std::vector<int> down = below ? grid_bars(*below) : std::vector<int>();
  // One byte per character, so an index is a column on paper. At least 2 characters, as both ends
  // are overwritten below.
  std::string line(static_cast<std::size_t>(std::max(2, width)), '\xC4');
  line.front() = !above ? '\xDA' : !below ? '\xC0' : '\xC3';
  line.back() = !above ? '\xBF' : !below ? '\xD9' : '\xB4';
  for (int x = 1; x + 1 < static_cast<int>(line.size()); ++x) {
    const bool u = std::find(up.begin(), up.end(), x) != up.end();
    const bool d = std::find(down.begin(), down.end(), x) != down.end();
    if (u && d)
      line[static_cast<std::size_t>(x)] = '\xC5';
    else if (u)
      line[static_cast<std::size_t>(x)] = '\xC1';
    else if (d)
      line[static_cast<std::size_t>(x)] = '\xC2';
  }
  return line;
}

}  // namespace kova
