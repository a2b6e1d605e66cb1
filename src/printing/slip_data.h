#pragma once
// What a restaurant slip prints, read once from the order payload, the bill's totals, the
// payment and the shop record. The slip texts are written from these records only.
#include <optional>
#include <string>
#include <vector>

#include "printing/receipt_data.h"
#include "rules/json.h"

namespace kova {

// One line of an order.
struct SlipItem {
  std::string name;  // trimmed; may be empty
  double qty = 0;
  double rate = 0;
  double discount = 0;  // per unit
  std::string note;
};

// The order a slip is about.
struct SlipOrder {
  std::string order_no;   // as printed; empty when the order has no server number
  std::string local_ref;  // the till's own reference of an order made offline
  bool offline = false;
  std::string mode;  // trimmed, lower case
  std::string table_name;
  std::string remarks;
  std::vector<SlipItem> items;
  std::string customer_name;
  std::string customer_phone;
  std::string customer_address;
  double tax_percent = 0;  // the payload's own totals, for a bill whose totals name none
};

struct SlipTotals {
  double subtotal = 0;
  double discount = 0;
  double service = 0;
  double charges = 0;
  double tax_amount = 0;
  double grand = 0;
  std::optional<double> tax_percent;
};

struct SlipPayment {
  double received = 0;
  double due = 0;
  double change = 0;
  std::string bank_name;
};

// `order_no` may be a number or a text; 0, "0", blank or null mean none.
SlipOrder read_slip_order(const Json& order_no, const Json& payload, bool offline = false,
                          const std::string& local_ref = "");
// The lines of a list (the lines to cook now, or the payload's `items`); empty when it is
// not a list.
std::vector<SlipItem> read_slip_items(const Json& items);
// For each pair of names the first is read when present and not null, else the second.
SlipTotals read_slip_totals(const Json& totals);
SlipPayment read_slip_payment(const Json& payment);
// `name` (else `shop_name`), `address`, `phone_1`, `phone_2`, each trimmed.
ShopIdentity read_slip_shop(const Json& shop);

}  // namespace kova
