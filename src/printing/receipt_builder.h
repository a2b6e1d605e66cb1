#pragma once
// The character-grid sale receipt as raw ESC/POS bytes (code page 437). Every column
// width, separator and wrap follows from one number: the line width in characters.
#include <optional>
#include <string>
#include <vector>

#include "printing/receipt_data.h"
#include "rules/json.h"

namespace kova {

inline constexpr int PAPER_80MM_CHARS = 48;
inline constexpr int PAPER_58MM_CHARS = 32;
inline constexpr int WIDTH_DOTS_80MM = 576;
inline constexpr int WIDTH_DOTS_58MM = 384;
inline constexpr double LOGO_WIDTH_FRACTION = 0.5;
inline constexpr int LOGO_MAX_HEIGHT_DOTS = 200;

// Print-head width in dots for a line width in characters.
int _dots_for_width(int width);
// The line width for the `paper_width` setting (58 gives 32, anything else 48).
int chars_for_paper_width(int paper_width_mm);
// "logo.png" in the current working directory.
std::string _default_logo_path();

class ReceiptBuilder {
 public:
  struct Column {
    std::string key;
    std::string heading;
    char align;  // 'l', 'c' or 'r'
    int width;
  };

  explicit ReceiptBuilder(int width = PAPER_80MM_CHARS);

  int width() const { return _width; }
  bool show_mrp() const { return _show_mrp; }
  void set_show_mrp(bool on) { _show_mrp = on; }
  // The grid columns for the current width and MRP flag.
  std::vector<Column> columns() const;

  void logo(const std::string& path);
  void header(const ShopIdentity& shop);
  void meta(const Json& meta);
  void items_header();
  // One item map of normalize_items, numbered from 1.
  void item(int number, const Json& item, bool last);
  void items_footer();
  void qty_summary(int line_count, double total_units);
  void totals(const Json& totals);
  void saved(double amount);
  void footer(const std::string& remarks, const std::vector<std::string>& footer_lines);
  void barcode(const std::string& invoice_no);
  std::string finish(bool cut = true, int feed = 5);

 private:
  void _raw(const std::string& bytes) { _buf += bytes; }
  void _line(const std::string& utf8);      // encodes, then ends the line
  void _line_cp(const std::string& bytes);  // already code page 437
  void _separator();
  void _border(const char* left, const char* middle, const char* right);
  void _row(const std::vector<std::string>& cells_utf8, bool bold, bool reverse);
  void _label(const std::string& label, const std::string& value, bool bold);
  void _grand(const std::string& label, const std::string& value);

  std::string _buf;
  int _width;
  bool _show_mrp = false;
  std::vector<Column> _cols;
};

// A complete sale receipt. `logo_path` absent means the default logo, empty means none;
// any of the maps may be null.
std::string build_receipt(const Json& payload, const Json& session, const Json& settings,
                          int width = PAPER_80MM_CHARS,
                          const std::optional<std::string>& logo_path = std::nullopt,
                          const Json& shop = nullptr);

}  // namespace kova
