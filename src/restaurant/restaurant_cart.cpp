/*
 * Brings product rows of differing shapes to one set of keys and keeps the order's lines. Ids,
 * codes and names come from whichever known key is filled in; prices are read by a separate
 * helper, and the cart takes the rate from its caller. The cart merges lines by product id,
 * refuses quantities of zero or less and exports its lines as JSON for the order.
 */
#include "restaurant/restaurant_cart.h"

#include <cmath>

#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/text.h"

namespace kova::restaurant {
namespace {

bool present(const Json& row, const char* key) { return row.contains(key) && !_is_blank(row[key]); }

std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Whole floats lose their decimals, so 5.0 becomes "5" and can match a typed code; the 1e15
    // bound keeps the cast within long long.
    if (std::fabs(d - std::round(d)) < 1e-9 && std::fabs(d) < 1e15)
      return std::to_string(static_cast<long long>(d));
    return format_general(d, 15);
  }
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return "";
}

}  // namespace

// The first filled-in key decides, and the id is written back under all three id names. A row with
// prod_id 7 and text " Tea " gives id 7, code "7" and name "Tea". A row that is not an object ends
// up with id 0 and an empty name, which add() rejects.
Json normalise_product(const Json& row) {
  Json p = row.is_object() ? row : Json::object();
  long long id = 0;
  for (const char* key : {"id", "prod_id", "product_id"}) {
    if (present(p, key)) {
      id = _int(p[key], 0);
      break;
    }
  }
  std::string code;
  for (const char* key : {"code", "product_code", "prod_id"}) {
    if (present(p, key)) {
      code = text_of(p[key]);
      break;
    }
  }
  if (code.empty() && id != 0) code = std::to_string(id);
  std::string name = present(p, "name")   ? text_of(p["name"])
                     : present(p, "text") ? text_of(p["text"])
                                          : "";
  p["id"] = id;
  p["prod_id"] = id;
  p["product_id"] = id;
  p["code"] = code;
  p["product_code"] = code;
  p["name"] = trim(name);
  return p;
}

double product_rate(const Json& product) {
  if (!product.is_object()) return 0.0;
  for (const char* key :
       {"rate", "price", "l_sale_price", "local_sale_price", "sale_price", "item_price"}) {
    if (!product.contains(key)) continue;
    const Json& v = product[key];
    if (v.is_null()) continue;
    double d = 0;
    if (v.is_number()) {
      d = v.get<double>();
    } else if (v.is_string()) {
      std::string t = trim(v.get<std::string>());
      std::string plain;
      for (char c : t)
        if (c != ',') plain += c;
      if (!parse_decimal(plain, d)) continue;
    } else {
      continue;
    }
    // A zero price counts as not set, so the next key is tried: rate 0 with price "1,250" gives
    // 1250.
    if (d != 0.0 && std::isfinite(d)) return d;
  }
  return 0.0;
}

std::optional<Json> exact_match(const std::vector<Json>& rows, const std::string& code) {
  if (rows.empty()) return std::nullopt;
  const std::string wanted = to_lower(trim(code));
  for (const Json& row : rows) {
    const Json p = normalise_product(row);
    for (const char* key : {"id", "prod_id", "code", "product_code"}) {
      // The row's own value is compared when it has the key; p stands in for absent ones, since
      // normalising gives it all four.
      const Json& v = row.is_object() && row.contains(key) ? row[key] : p[key];
      if (to_lower(trim(text_of(v))) == wanted) return p;
    }
  }
  // Without a match the first row is still returned, so a result alone does not prove that the
  // code matched.
  return normalise_product(rows.front());
}

std::string format_qty(double qty) { return format_general(qty, 6); }

double RestaurantCart::subtotal() const {
  double sum = 0;
  for (const auto& l : _lines) sum += l.total();
  return sum;
}

bool RestaurantCart::add(const Json& product, double qty, double rate, bool replace_rate) {
  const Json p = normalise_product(product);
  const std::int64_t id = p["id"].get<long long>();
  // Written as !(qty > 0) so that NaN is refused too; the rate test below turns NaN and negatives
  // into 0.
  if (id <= 0 || !(qty > 0)) return false;
  if (!(rate >= 0)) rate = 0;
  for (auto& line : _lines) {
    if (line.id != id) continue;
    line.qty += qty;
    if (replace_rate) line.rate = rate;
    return true;
  }
  CartLine line;
  line.id = id;
  line.name = p["name"].get<std::string>();
  if (line.name.empty()) line.name = "Product";
  line.qty = qty;
  line.rate = rate;
  line.category_id = present(p, "category_id") ? _int(p["category_id"])
                     : present(p, "cat_id")    ? _int(p["cat_id"])
                                               : 0;
  _lines.push_back(std::move(line));
  return true;
}

void RestaurantCart::plus(std::size_t row) {
  if (row < _lines.size()) _lines[row].qty += 1;
}

void RestaurantCart::minus(std::size_t row) {
  // Stops at 1; taking the line out is left to remove().
  if (row < _lines.size()) _lines[row].qty = std::max(1.0, _lines[row].qty - 1);
}

bool RestaurantCart::set_qty(std::size_t row, double qty) {
  if (row >= _lines.size() || !(qty > 0) || !std::isfinite(qty)) return false;
  _lines[row].qty = qty;
  return true;
}

void RestaurantCart::remove(std::size_t row) {
  if (row < _lines.size()) _lines.erase(_lines.begin() + static_cast<std::ptrdiff_t>(row));
}

Json RestaurantCart::items_payload() const {
  Json items = Json::array();
  for (const auto& l : _lines) {
    Json item = Json::object();
    item["id"] = l.id;
    item["product_id"] = l.id;
    item["name"] = l.name;
    item["qty"] = l.qty;
    item["rate"] = l.rate;
    item["discount"] = l.discount;
    item["tax_percent"] = l.tax_percent;
    item["note"] = l.note.empty() ? l.description : l.note;
    item["category_id"] = l.category_id;
    // A line with no printed quantity is sent as 0.
    item["printed_qty"] = l.printed_qty.value_or(0.0);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace kova::restaurant
