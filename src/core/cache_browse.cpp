// Category pages of the restaurant screen: products in name order, filtered by category.
#include <algorithm>

#include "core/cache.h"
#include "core/cache_readers.h"
#include "core/cache_values.h"
#include "core/sqlite_db.h"

namespace kova {

namespace cv = cache_values;

namespace {

// Key order is priority. A null value counts as absent, so {"category_id": null, "cat_id": 4}
// gives 4; null comes back when no key has a value.
Json _first_present(const Json& row, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    auto it = row.find(k);
    if (it != row.end() && !it->is_null()) return *it;
  }
  return nullptr;
}

// False for empty text and for signs, so "-5" is taken as a name and not as an id.
bool _all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The product's category id and name, from whichever of the server's spellings it carries.
std::pair<std::int64_t, Json> _category_of(const Json& product) {
  const Json id_value =
      _first_present(product, {"category_id", "cat_id", "prod_category_id", "category"});
  Json name = _first_present(product, {"category_name", "cat_name", "prod_category"});
  std::int64_t id = 0;
  if (id_value.is_object()) {
    id = cv::to_int(cv::first_of(id_value, {"t_id", "id"}));
    if (name.is_null()) name = cv::first_of(id_value, {"name", "cat_name"});
  } else if (id_value.is_string() && !_all_digits(cv::trim(id_value.get<std::string>()))) {
    // Text that is not a number is a name: "Drinks" leaves the id at 0, while "12" falls through
    // to the last branch and becomes id 12.
    if (name.is_null()) name = id_value;
  } else {
    id = cv::to_int(id_value);
  }
  return {id, name};
}

}  // namespace

std::vector<Json> Cache::browse_products(const Json& category_id, const std::string& category_name,
                                         const Json& limit) const {
  const std::int64_t wanted_id = cv::to_int(category_id);
  const std::string wanted_name = cv::lower(cv::trim(category_name));
  std::int64_t max_rows = cv::to_int(limit);
  // A limit of 0 means the default of 150; others are held to 1 to 500, so -5 gives 1 and 900
  // gives 500.
  if (max_rows == 0) max_rows = 150;
  max_rows = std::clamp<std::int64_t>(max_rows, 1, 500);

  return read_snapshot<std::vector<Json>>(_reader_pool(), [&](SqliteDb& db) -> std::vector<Json> {
    // The query has no LIMIT because the category is known only after the payload is parsed; the
    // loop stops once enough rows match. prod_id keeps products with equal names in a fixed order.
    auto st = db.prepare("SELECT payload FROM products ORDER BY lower(name), prod_id");
    std::vector<Json> out;
    while (static_cast<std::int64_t>(out.size()) < max_rows && st.step()) {
      Json product = Json::parse(st.text(0), nullptr, false);
      if (product.is_discarded() || !product.is_object()) continue;
      // Without a positive id every product passes, even if a category name was given.
      if (wanted_id > 0) {
        const auto [id, name] = _category_of(product);
        const bool by_name = !wanted_name.empty() && !name.is_null() &&
                             cv::lower(cv::trim(cv::to_text(name))) == wanted_name;
        // A matching name is enough when the ids differ: asking for 7 and "Drinks" also keeps a
        // product with id 9 named " drinks ".
        if (id != wanted_id && !by_name) continue;
      }
      out.push_back(std::move(product));
    }
    // A read that breaks off midway gives an empty page, not a partial one that would look
    // complete.
    if (st.failed()) return {};
    return out;
  });
}

}  // namespace kova
