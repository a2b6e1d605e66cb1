#pragma once
// Checks on a payload handed to the receipt tool by hand, before anything is printed.
#include <string>

#include "rules/json.h"

namespace kova {

// A request body as logged, {"sale": {...}}, gives the sale inside it; anything else is
// returned as it is.
Json unwrap_sale_payload(const Json& given);

// Why a sale payload cannot make a receipt (no lines and no totals, or an invoice
// number too large to print as digits); empty when it can.
std::string sale_payload_problem(const Json& payload);

// The same for a restaurant order payload (lines under "items", totals under "totals").
std::string order_payload_problem(const Json& order);

}  // namespace kova
