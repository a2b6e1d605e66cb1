#include "ui/sale/grid_row_access.h"

#include "core/cache_values.h"
#include "rules/num.h"
#include "rules/text.h"

namespace kova {

namespace cv = cache_values;

double row_number(const Json& row, const std::string& key) {
  if (!row.is_object()) return 0.0;
  auto it = row.find(key);
  return it == row.end() ? 0.0 : _num(*it);
}

std::string row_text(const Json& row, const std::string& key) { return cv::to_text(cv::member(row, key.c_str())); }

void set_row_number(Json& row, const std::string& key, double value) {
  row[key] = value;
  if (key == "price") row["_price_edited"] = true;
}

bool row_discount_reset(const Json& row) {
  const Json v = cv::member(row, "_discount_reset");
  return v.is_boolean() && v.get<bool>();
}

std::string row_key(const Json& row) {
  static const char* const ORDER[] = {"line_uid", "code", "barcode", "vcode", "variant_id", "serial_id", "item_id",
                                      "product_id"};
  for (const char* key : ORDER) {
    const Json v = cv::member(row, key);
    if (v.is_null() || (v.is_boolean() && !v.get<bool>())) continue;
    const std::string text = trim(cv::to_text(v));
    if (text.empty() || text == "0") continue;
    return std::string(key) + "=" + case_fold(text);
  }
  return {};
}

}  // namespace kova
