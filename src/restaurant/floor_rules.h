#pragma once
// Rules of the dining floor and the pending lists: a table's state from its stored row,
// the table search, the free tables an order may move to, and a pending tile's text.
#include <cstdint>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::restaurant {

struct TableView {
  std::int64_t id = 0;
  std::string name;  // display name: `name`, else "Table {id}"
  bool occupied = false;
  bool selected = false;
  std::string tool_tip;  // "Order #41", "Offline pending" or "Available"
};

std::int64_t table_id(const Json& row);
std::string table_display_name(const Json& row);
TableView table_view(const Json& row, std::int64_t selected_id);
// Rows whose display name contains the search text, ignoring case; all for an empty search.
std::vector<Json> filter_tables(const std::vector<Json>& rows, const std::string& search);
// Free rows other than `current_id`: positive id, no invoice, status 0, no local reference.
std::vector<Json> shift_targets(const std::vector<Json>& rows, std::int64_t current_id);

// "#57", "OFF" for a local entry without a number, or "-"; three spaces; the customer,
// table or name, cut to 17 characters and "…" when longer than 18.
std::string pending_tile_text(const Json& entry);

}  // namespace kova::restaurant
