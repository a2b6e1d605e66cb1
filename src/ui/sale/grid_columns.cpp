/*
 * Builds the grid's column list in display order from the document's flags and features. Code,
 * name, quantity, price and total are in every list and the others depend on a flag or feature, so
 * a column's index varies and has to be looked up by key. The result is a snapshot: a flag that
 * changes later has no effect until build_columns runs again.
 */
#include "ui/sale/grid_columns.h"

#include "core/invoice_document.h"

namespace kova {
namespace {

Column text_column(const char* key, const char* title, int width) {
  Column c;
  c.key = key;
  c.title = title;
  c.width = width;
  c.numeric = false;
  c.decimals = 0;
  c.align_left = true;
  return c;
}

// Leaves numeric and align_left at the Column defaults, so these cells are formatted as numbers
// and right-aligned.
Column number_column(const char* key, const char* title, int width, bool editable, int decimals) {
  Column c;
  c.key = key;
  c.title = title;
  c.width = width;
  c.editable = editable;
  c.decimals = decimals;
  return c;
}

}  // namespace

std::vector<Column> build_columns(const InvoiceDocument& d) {
  std::vector<Column> out;
  out.push_back(text_column("code", "Code", 110));
  out.push_back(text_column("name", "Product", 280));
  out.push_back(number_column("qty", "Qty", 80, true, 3));
  if (d.flag("show_pcs") || d.flag("pieces_wise_sale"))
    out.push_back(number_column("pcs", "Pcs", 70, true, 0));
  if (d.flag("show_bonus")) out.push_back(number_column("bonus", "Bonus", 70, true, 0));
  if (d.flag("show_bags_columns")) out.push_back(number_column("bags", "Bags", 70, true, 2));
  // The rate is shown in every list; the feature decides only whether it can be typed over.
  out.push_back(number_column("price", "Rate", 100, d.has_feature("custom_rate_allow"), 2));
  if (d.flag("show_disc", true)) out.push_back(number_column("disc", "Disc %", 75, true, 2));
  if (d.flag("show_to", true)) out.push_back(number_column("to", "Disc Amt", 85, true, 2));
  if (d.flag("show_extra_disc")) out.push_back(number_column("extra_disc", "Extra %", 75, true, 2));
  if (d.flag("show_gst")) out.push_back(number_column("gst", "GST %", 70, true, 2));
  if (d.flag("show_f_tax")) out.push_back(number_column("f_tax", "F.Tax %", 75, true, 2));
  out.push_back(number_column("total", "Total", 120, false, 2));
  if (d.has_feature("show_stock_in_sale"))
    out.push_back(number_column("present_stock", "Stock", 80, false, 2));
  return out;
}

}  // namespace kova
