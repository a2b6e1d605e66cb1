#pragma once
// The invoice arithmetic of the till: unit price for a rate type, sellable units, line and
// invoice totals. The sales server prices with the same formulas, operations in the same
// order and the same rounding, so a total here equals the server's to the last unit.
// Every input may be loose (number, text, boolean or null) and is read through _num.
#include <map>
#include <string>
#include <vector>

#include "rules/json.h"
#include "rules/num.h"

namespace kova {

// Rate type -> product field holding its unit price. Others price from l_sale_price.
const std::map<std::string, std::string>& RATE_FIELDS();
// Rate type -> product field holding its automatic discount % (list-rate mode only).
const std::map<std::string, std::string>& RATE_DISCOUNT_FIELDS();

struct LineResult {
  double units = 0;         // packs, loose pieces as a fraction of a pack; unrounded
  double unit_price = 0;    // as given; unrounded
  double before_tax = 0;    // after both discounts, 4 places
  double gst_amount = 0;    // per unit, 4 places
  double f_tax_amount = 0;  // per unit, 4 places
  double taxed_rate = 0;    // after discounts and taxes, 4 places
  double total = 0;         // after the extra discount, 2 places
  double disc_percent = 0;  // as finally applied (0 when the lock removed it)
  double disc_amount = 0;   // as finally applied (0 when the lock removed it)
  bool min_rate_violation = false;
  bool discount_reset = false;
};

struct InvoiceTotals {
  double sub_total = 0;  // 2 places
  double flat_discount = 0;
  double transport_charges = 0;
  double other_charges = 0;
  double tax_percent = 0;
  double tax_amount = 0;      // 2 places, display only
  long long grand_total = 0;  // always whole
  double total_units = 0;     // 3 places
  int line_count = 0;
};

double price_for_rate(const Json& product, const std::string& rate_type,
                      bool list_rate_mode = false, const Json& qty = 0);
double discount_for_rate(const Json& product, const std::string& rate_type,
                         bool list_rate_mode = false);
double units_for(const Json& qty, const Json& pcs, const Json& pieces_per_pack);

// Bonus quantity is accepted and ignored: it moves stock, never money.
LineResult calculate_line(const Json& price, const Json& qty = 0, const Json& pcs = 0,
                          const Json& bonus = 0, const Json& pieces_per_pack = 1,
                          const Json& disc_percent = 0, const Json& disc_amount = 0,
                          const Json& extra_disc_percent = 0, const Json& gst_percent = 0,
                          const Json& f_tax_percent = 0, const Json& fbr_sale_type = "",
                          const Json& minimum_rate_lock = 0, bool enforce_min_rate = true);

// `lines` are row maps; total, qty, pcs and p_per_pack are read from each.
InvoiceTotals calculate_invoice(const std::vector<Json>& lines, const Json& flat_discount = 0,
                                const Json& transport_charges = 0, const Json& other_charges = 0,
                                const Json& flat_sale_tax = 0);
// The same for a JSON list of rows (anything else counts as no lines).
InvoiceTotals calculate_invoice(const Json& lines, const Json& flat_discount = 0,
                                const Json& transport_charges = 0, const Json& other_charges = 0,
                                const Json& flat_sale_tax = 0);

// The item object of the sale payload for one invoice row, keys in the server's order.
Json line_to_payload(const Json& row);

Json to_json(const LineResult& r);
Json to_json(const InvoiceTotals& t);

}  // namespace kova
