/*
 * Builds a ChosenCustomer from one customer row, settling the id first and reading the other
 * members after the row has proved to have an id above 0.
 */
#include "core/chosen_customer.h"

#include "core/cache_values.h"
#include "rules/num.h"

namespace kova {
namespace {

namespace cv = cache_values;

std::string text(const Json& row, const char* key) {
  return cv::trim(cv::to_text(cv::member(row, key)));
}

}  // namespace

std::optional<ChosenCustomer> read_chosen_customer(const Json& row) {
  ChosenCustomer c;
  // The first value that is not blank decides: with t_id 7 the loop stops there and id is not
  // looked at.
  for (const char* key : {"t_id", "id"}) {
    const Json value = cv::member(row, key);
    if (_is_blank(value)) continue;
    c.id = _int(value);
    break;
  }
  if (c.id <= 0) return std::nullopt;
  c.name = text(row, "name");
  c.phone = text(row, "mobile");
  if (c.phone.empty()) c.phone = text(row, "phone");
  c.address = text(row, "address");
  c.rate_type = text(row, "rate_type");
  c.balance = _num(cv::member(row, "balance"));
  c.default_tax = _num(cv::member(row, "default_tax"));
  c.area_id = _int(cv::member(row, "area_id"));
  c.booker_id = _int(cv::member(row, "booker_id"));
  return c;
}

}  // namespace kova
