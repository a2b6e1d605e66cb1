#pragma once
// The lines of a restaurant order and the product rules behind them: how any product row
// (server card, cached product, picker result) is normalised and priced, how a line is
// added or merged, and how quantities change. No widgets; the screen draws from it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::restaurant {

// Any product row with `id`/`prod_id`/`product_id` and `code`/`product_code` filled in
// from one another and `name` trimmed; other keys kept.
Json normalise_product(const Json& row);
// The first of rate, price, l_sale_price, local_sale_price, sale_price, item_price that
// reads as a non-zero number; 0 when none does.
double product_rate(const Json& product);
// The row whose id, prod_id, code or product_code equals `code` (trimmed, any case), else
// the first row; none only for an empty list. Rows are normalised.
std::optional<Json> exact_match(const std::vector<Json>& rows, const std::string& code);
// The shortest general form of a quantity: 1, 1.5, 2.25.
std::string format_qty(double qty);

struct CartLine {
  std::int64_t id = 0;
  std::string name;
  double qty = 0;
  double rate = 0;
  double discount = 0;
  double tax_percent = 0;
  std::string note;
  std::string description;
  std::int64_t category_id = 0;
  std::optional<double> printed_qty;  // present on lines of a loaded order
  double served_qty = 0;
  // What the line costs: a line discount (an order made on another till may carry one)
  // comes off the rate, as the slips print it, never below 0.
  double total() const { return qty * (rate > discount ? rate - discount : 0.0); }
};

class RestaurantCart {
 public:
  const std::vector<CartLine>& lines() const { return _lines; }
  bool empty() const { return _lines.empty(); }
  std::size_t size() const { return _lines.size(); }
  double subtotal() const;

  // Adds `qty` of the product or merges it into the line of the same id (whose rate is
  // replaced only with `replace_rate`). False when the product id or quantity is not
  // positive. A negative rate counts as 0.
  bool add(const Json& product, double qty, double rate, bool replace_rate);
  void append(CartLine line) { _lines.push_back(std::move(line)); }
  void plus(std::size_t row);
  // Never below 1 and never removes the line (a line at 0.5 becomes 1).
  void minus(std::size_t row);
  // False (nothing changed) unless `qty` is a positive number.
  bool set_qty(std::size_t row, double qty);
  void remove(std::size_t row);
  void clear() { _lines.clear(); }

  // The `items` list of the order payload.
  Json items_payload() const;

 private:
  std::vector<CartLine> _lines;
};

}  // namespace kova::restaurant
