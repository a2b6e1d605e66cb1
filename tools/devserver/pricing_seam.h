#pragma once
// The till's pricing rules as the server applies them: unit price per rate type, the
// automatic discount, one line's total and the invoice totals.
#include <string>

#include "rules/json.h"

namespace kova::devserver {

double price_for_rate_of(const Json& product, const std::string& rate_type, bool list_rate_mode,
                         double qty = 0);
double discount_for_rate_of(const Json& product, const std::string& rate_type, bool list_rate_mode);

// The line total of one payload item, with the product's Third
// Schedule text and minimum rate.
double line_total_of(const Json& item, const std::string& fbr_sale_type, double minimum_rate_lock);

struct InvoiceFigures {
  double sub_total = 0;
  double grand_total = 0;
};
// Totals of the lines (each with `total`, `qty`, `pcs`, `p_per_pack`) and the sale's charges.
InvoiceFigures invoice_figures_of(const Json& lines, const Json& sale);

}  // namespace kova::devserver
