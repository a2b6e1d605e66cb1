/*
 * Maps column keys to the fields of an invoice row, so the model can read and write cells without
 * knowing the row's layout. Reads and writes of numbers share one lookup, and an unknown key reads
 * as 0 or empty text and is refused on write. The same code derives a text key by which a line can
 * be recognised later.
 */
#include "ui/sale/grid_row_access.h"

#include "core/cache_values.h"
#include "core/invoice_row.h"
#include "rules/text.h"

namespace kova {

namespace cv = cache_values;

namespace {

// The keys have to match those given in build_columns; a numeric column missing here would show 0
// and refuse edits.
double* member(InvoiceRow& row, const std::string& key) {
  if (key == "qty") return &row.qty;
  if (key == "pcs") return &row.pcs;
  if (key == "bonus") return &row.bonus;
  if (key == "bags") return &row.bags;
  if (key == "price") return &row.price;
  if (key == "disc") return &row.disc;
  if (key == "to") return &row.to;
  if (key == "extra_disc") return &row.extra_disc;
  if (key == "gst") return &row.gst;
  if (key == "f_tax") return &row.f_tax;
  if (key == "total") return &row.total;
  if (key == "present_stock") return &row.present_stock;
  return nullptr;
}

// Null, false, blank text and "0" all count as no value, which lets row_key move on to its next
// candidate.
std::string folded(const Json& v) {
  if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return {};
  const std::string text = trim(cv::to_text(v));
  return text == "0" ? std::string() : case_fold(text);
}

}  // namespace

double row_number(const InvoiceRow& row, const std::string& key) {
  // The cast only lets both access paths share member(); the row is not written through it here.
  const double* m = member(const_cast<InvoiceRow&>(row), key);
  return m ? *m : 0.0;
}

std::string row_text(const InvoiceRow& row, const std::string& key) {
  if (key == "code") return row.code;
  if (key == "name") return row.name;
  return {};
}

bool set_row_number(InvoiceRow& row, const std::string& key, double value) {
  double* m = member(row, key);
  if (!m || key == "total" || key == "present_stock") return false;
  *m = value;
  if (key == "price") row.price_edited = true;
  return true;
}

// The field name is part of the key, so code 15 and item_id 15 stay apart as "code=15" and
// "item_id=15".
std::string row_key(const InvoiceRow& row) {
  const std::pair<const char*, std::string> own[] = {{"line_uid", folded(row.line_uid)},
                                                     {"code", folded(row.code)}};
  for (const auto& [key, value] : own)
    if (!value.empty()) return std::string(key) + "=" + value;
  for (const char* key : {"barcode", "vcode"}) {
    const std::string v = folded(cv::member(row.product, key));
    if (!v.empty()) return std::string(key) + "=" + v;
  }
  if (const std::string v = folded(row.variant_id); !v.empty()) return "variant_id=" + v;
  for (const char* key : {"serial_id", "item_id", "product_id"}) {
    const std::string v = folded(cv::member(row.product, key));
    if (!v.empty()) return std::string(key) + "=" + v;
  }
  return {};
}

}  // namespace kova
