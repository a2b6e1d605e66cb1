#pragma once
// The restaurant order as it travels: the payload built for every order action, the
// checks an order must pass before it is sent, and the reading of a served or stored
// order document back into what the screen shows.
#include <cstdint>
#include <string>
#include <vector>

#include "restaurant/order_totals.h"
#include "restaurant/restaurant_cart.h"
#include "rules/json.h"

namespace kova::restaurant {

// Everything about the order on screen besides its lines and adjustment boxes.
struct OrderContext {
  std::string mode = "dining";
  std::int64_t order_no = 0;
  std::string local_ref;
  std::string remarks;
  std::int64_t waiter_id = 0;
  std::string waiter_name;
  std::int64_t table_id = 0;
  std::string table_name;
  std::string customer_name;
  std::string customer_phone;
  std::string customer_address;
  std::int64_t delivery_person_t_id = 0;
  std::string delivery_person_name;
  std::int64_t food_app_id = 0;
  std::string food_app_name;
  std::string food_app_order_no;
  std::int64_t credit_customer_id = 0;
};

// `action`: "save_open", "kot", "preprint", "settle" or "cancel". Only dining sends the
// table man and the table; only the other modes send the customer fields.
Json build_order_payload(const std::string& action, const OrderContext& order,
                         const RestaurantCart& cart, const Adjustments& boxes);

enum class OrderProblem {
  NONE,
  EMPTY_CART,
  NO_TABLE,
  NO_NAME,
  NO_PHONE,
  NO_ADDRESS,
  NO_CREDIT_CUSTOMER
};
// The first requirement of the order's mode that is not met.
OrderProblem validate_open_order(const OrderContext& order, const RestaurantCart& cart);

struct LoadedOrder {
  OrderContext order;
  std::vector<CartLine> lines;
  Adjustments boxes;     // discount, service, charges and tax percent as stored
  std::string tax_mode;  // empty when the document names none of the four modes
  std::string payment_amount;
};

// Reads a server document (`header`, `items`, `totals`, or all flat), a store snapshot or
// a local pending entry. `current_mode` stands in when the document names no mode; a table
// name from `table_rows` wins over the document's.
LoadedOrder read_order_document(const Json& document, const std::string& current_mode,
                                const std::vector<Json>& table_rows);

}  // namespace kova::restaurant
