#pragma once
// The character-grid sale receipt as raw ESC/POS bytes (code page 437). Every column
// width, separator and wrap follows from one number: the line width in characters.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/print_settings.h"
#include "printing/receipt_data.h"
#include "printing/receipt_grid.h"
#include "rules/json.h"

namespace kova {

inline constexpr int WIDTH_DOTS_80MM = 576;
inline constexpr int WIDTH_DOTS_58MM = 384;
inline constexpr double LOGO_WIDTH_FRACTION = 0.5;
inline constexpr int LOGO_MAX_HEIGHT_DOTS = 200;

// Print-head width in dots for a line width in characters.
int dots_for_width(int width);
// "logo.png" in the current working directory.
std::string default_logo_path();

class ReceiptBuilder {
 public:
  using Column = GridColumn;

  explicit ReceiptBuilder(int width = PAPER_80MM_CHARS);

  int width() const { return _width; }
  bool show_mrp() const { return _show_mrp; }
  void set_show_mrp(bool on) { _show_mrp = on; }
  // The grid columns for the current width and MRP flag.
  std::vector<Column> columns() const;

  void logo(const std::string& path);
  void header(const ShopIdentity& shop);
  void meta(const ReceiptMeta& meta);
  // A centred bold line above the invoice line ("REPRINT"); nothing when empty.
  void copy_mark(const std::string& mark);
  // Fixes the table for these lines: numbers too wide for their usual columns widen them
  // or move under the name. Without it the usual widths hold.
  void plan_items(const std::vector<ReceiptLine>& items);
  void items_header();
  // One line, numbered from 1.
  void item(int number, const ReceiptLine& item, bool last);
  void items_footer();
  // The number of lines and the units sold.
  void qty_summary(int line_count, double total_units);
  // Up to the grand total row.
  void totals(const std::vector<TotalRow>& rows);
  // Paid, the tenders and the change or balance, under the grand total.
  void payments(const std::vector<PaymentRow>& rows);
  void saved(double amount);
  void footer(const std::string& remarks, const std::vector<std::string>& footer_lines);
  void barcode(const std::string& invoice_no);
  std::string finish(bool cut = true, int feed = 5);

 private:
  void _raw(
      const std::string& commands);     // known commands only: alignment and emphasis are tracked
  void _line(const std::string& utf8);  // encodes, then ends the line; a raster line when it must
  void _wrapped(const std::string& utf8);   // word-wrapped to the width, each piece by _line
  void _line_cp(const std::string& bytes);  // already code page 437
  void _separator();
  std::map<std::string, std::string> _number_cells(const ReceiptLine& item) const;
  void _grid_line(const std::vector<Column>& cells, const std::vector<std::string>& texts_utf8,
                  bool bold, bool reverse);
  void _label(const std::string& label, const std::string& value, bool bold);
  void _grand(const std::string& label, const std::string& value);

  std::string _buf;
  int _width;
  bool _show_mrp = false;
  GridPlan _plan;
  bool _center = false;
  bool _bold = false;
};

// A complete sale receipt. `logo_path` absent means the default logo, empty means none.
std::string receipt_bytes(const Receipt& receipt, int width = PAPER_80MM_CHARS,
                          const std::optional<std::string>& logo_path = std::nullopt);
// The same read from the sale payload (read_receipt); any of the maps may be null.
std::string build_receipt(const Json& payload, const Json& session, const Json& settings,
                          int width = PAPER_80MM_CHARS,
                          const std::optional<std::string>& logo_path = std::nullopt,
                          const Json& shop = nullptr);

}  // namespace kova
