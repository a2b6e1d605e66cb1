#pragma once
// A customer picked for a sale or an order, read once from the row a picker lists or the
// server's reply to a new customer. Both screens apply a customer from this.
#include <cstdint>
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

struct ChosenCustomer {
  std::int64_t id = 0;
  std::string name;
  // The mobile, else the phone.
  std::string phone;
  std::string address;
  // Empty when the customer has none.
  std::string rate_type;
  double balance = 0;
  double default_tax = 0;
  std::int64_t area_id = 0;
  std::int64_t booker_id = 0;
};

// The id is `t_id`, else `id` (a blank or zero one is passed over). None when neither
// gives an id above 0: such a customer cannot be sold to on account.
std::optional<ChosenCustomer> read_chosen_customer(const Json& row);

}  // namespace kova
