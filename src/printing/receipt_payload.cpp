/*
 * Decides whether a JSON payload holds enough to print, and says why not in a sentence meant for
 * the user. Unwrapping comes first, since the sale check looks for its keys at the top level only.
 * An empty string means no problem was found.
 */
#include "printing/receipt_payload.h"

#include <cmath>

namespace kova {
namespace {

bool _has_lines(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it != map.end() && it->is_array() && !it->empty();
}

bool _has_any(const Json& map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = map.find(key);
    // A zero total or an empty "totals" object still counts as present; only a missing key or null
    // does not.
    if (it != map.end() && !it->is_null()) return true;
  }
  return false;
}

// A number only prints as digits while it is whole and small enough to be exact.
bool _unprintable_number(const Json& value) {
  if (!value.is_number_float()) return false;
  const double v = value.get<double>();
  // Integers have already passed above. Among floats 1001.0 is printable, while 12.5 and 1e15
  // itself are refused.
  return !std::isfinite(v) || std::fabs(v) >= 1e15 || v != std::floor(v);
}

}  // namespace

Json unwrap_sale_payload(const Json& given) {
  if (!given.is_object()) return given;
  const auto sale = given.find("sale");
  // A top-level "products" key marks the payload as a sale already, so a "sale" member beside it
  // is left alone.
  if (sale != given.end() && sale->is_object() && !given.contains("products")) return *sale;
  return given;
}

std::string sale_payload_problem(const Json& payload) {
  if (!payload.is_object()) return "the payload is not a JSON object";
  if (!_has_lines(payload, "products") && !_has_any(payload, {"sub_total", "grand_total"}))
    return "the payload has no lines (\"products\") and no totals (\"sub_total\", "
           "\"grand_total\"); "
           "give a sale payload, or a request body of the form {\"sale\": {...}}";
  for (const char* key : {"invoice_no", "offline_no"}) {
    // A missing number is no problem here, and text of any kind passes.
    const auto it = payload.find(key);
    if (it != payload.end() && _unprintable_number(*it))
      return std::string("the invoice number (\"") + key + "\": " + it->dump() +
             ") is too large or not whole, so it cannot be printed as digits; give it as text";
  }
  return {};
}

std::string order_payload_problem(const Json& order) {
  if (!order.is_object()) return "the order payload is not a JSON object";
  if (!_has_lines(order, "items") && !_has_any(order, {"totals"}))
    return "the order payload has no lines (\"items\") and no totals (\"totals\")";
  const auto it = order.find("order_no");
  if (it != order.end() && _unprintable_number(*it))
    return "the order number (" + it->dump() +
           ") is too large or not whole, so it cannot be printed as digits";
  return {};
}

}  // namespace kova
