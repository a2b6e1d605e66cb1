#pragma once
// The sale screen's keyboard map in one table: each key, the action it runs, where it
// works and the words the legend under the footer shows for it. The window binds its
// shortcuts from this table and the legend is written from it, so the two never differ.
#include <QString>
#include <vector>

namespace kova {

enum class SaleAction : int {
  checkout,
  remove_newest,
  remove_line,
  customer,
  product,
  return_source,
  open_saved,
  split,
  reprint_last,
  new_invoice,
  park,
  parked,
  queue,
  offline_mode,
  drawer,
  sales_in_flight,
  sign_out,
  cash_up,
  sync,
  barcode,
  scan_commands,  // typed into the barcode box, not a key
};

struct SaleKey {
  // Where the key works: the whole window; anywhere in the application while the window is
  // active (its own event filter); the grid and its cell editors; the two entry boxes; or
  // nowhere (a legend note about what can be typed).
  enum class Scope { window, application, grid, entry_boxes, typed };
  const char* keys;  // portable key text, as QKeySequence reads it
  SaleAction action;
  Scope scope;
  const char* legend;  // what the legend says the key does; empty: left out of the legend
};

const std::vector<SaleKey>& sale_keys();

// The legend: the keys of one action side by side ("End / Ctrl+S / Ctrl+P Checkout"), the
// actions in the order of the table, three spaces between them; the spaces inside an entry
// do not break.
QString sale_key_legend();

}  // namespace kova
