/*
 * Derives what the floor and the pending lists show from stored JSON rows. table_id() and
 * table_display_name() settle a table's identity and name for the other table functions, so view,
 * search and shift agree on them. The functions keep no state and leave the rows they are given
 * unchanged.
 */
#include "restaurant/floor_rules.h"

#include <QString>

#include "core/json_members.h"
#include "rules/num.h"
#include "rules/text.h"

namespace kova::restaurant {

std::int64_t table_id(const Json& row) {
  // The first key with a non-zero id wins: a row with t_id 0 and id 7 is table 7.
  for (const char* key : {"t_id", "table_id", "id"}) {
    const std::int64_t id = int_member(row, key);
    if (id != 0) return id;
  }
  return 0;
}

std::string table_display_name(const Json& row) {
  std::string name = trimmed_member(row, "name");
  if (name.empty()) name = "Table " + std::to_string(table_id(row));
  return name;
}

TableView table_view(const Json& row, std::int64_t selected_id) {
  TableView v;
  v.id = table_id(row);
  v.name = table_display_name(row);
  const std::int64_t invoice = int_member(row, "invoice");
  const std::string local_ref = trimmed_member(row, "local_ref");
  const std::int64_t status = int_member(row, "status");
  // The test for a positive id keeps rows without one from matching a selected_id of 0.
  v.selected = v.id > 0 && v.id == selected_id;
  // A server invoice takes precedence over a local reference, and that over the status.
  if (invoice > 0) {
    v.occupied = true;
    v.tool_tip = "Order #" + std::to_string(invoice);
  } else if (!local_ref.empty()) {
    v.occupied = true;
    v.tool_tip = "Offline pending";
  } else {
    v.occupied = status != 0;
    v.tool_tip = "Available";
  }
  return v;
}

std::vector<Json> filter_tables(const std::vector<Json>& rows, const std::string& search) {
  const std::string wanted = case_fold(trim(search));
  if (wanted.empty()) return rows;
  std::vector<Json> out;
  // Matches the display name, so an unnamed table with id 7 is found by "table 7".
  for (const Json& row : rows)
    if (case_fold(table_display_name(row)).find(wanted) != std::string::npos) out.push_back(row);
  return out;
}

std::vector<Json> shift_targets(const std::vector<Json>& rows, std::int64_t current_id) {
  std::vector<Json> out;
  for (const Json& row : rows) {
    const std::int64_t id = table_id(row);
    if (id <= 0 || id == current_id) continue;
    // Stricter than table_view(): even a negative invoice rules the table out.
    if (int_member(row, "invoice") != 0 || int_member(row, "status") != 0) continue;
    if (!trimmed_member(row, "local_ref").empty()) continue;
    out.push_back(row);
  }
  return out;
}

std::string pending_tile_text(const Json& entry) {
  const std::int64_t no = int_member(entry, "order_no");
  std::string number = no > 0                                        ? "#" + std::to_string(no)
                       : !trimmed_member(entry, "local_ref").empty() ? "OFF"
                                                                     : "-";
  std::string who;
  for (const char* key : {"customer_name", "table_name", "name"}) {
    who = trimmed_member(entry, key);
    if (!who.empty()) break;
  }
  // Measured in QString units, not UTF-8 bytes, so the cut does not split a multi-byte sequence. A
  // name of 19 becomes 17 plus the ellipsis.
  QString q = QString::fromStdString(who);
  if (q.size() > 18) q = q.left(17) + QString::fromUtf8("\u2026");
  return number + "   " + q.toStdString();
}

}  // namespace kova::restaurant
