#pragma once
// What a restaurant order is worth: the discount and service percent/amount pairs with
// "the box typed in last wins", charges, the tax mode and its percent, and the totals map
// sent with every order action. Works on the boxes' texts so the screen only mirrors them.
#include <string>

#include "rules/json.h"

namespace kova::restaurant {

class RestaurantCart;

struct TaxRates {
  double cash = 0;     // setting hotel_tax_cash_percent
  double digital = 0;  // setting hotel_tax_digital_percent
};

// The texts of the adjustment boxes and which box of each pair was typed in last.
struct Adjustments {
  std::string discount_percent = "0";
  std::string discount_amount = "0";
  std::string service_percent;
  std::string service_amount = "0";
  std::string tax_percent;
  std::string charges = "0";
  std::string discount_source = "amount";  // "percent" or "amount"
  std::string service_source = "percent";
  std::string tax_mode = "cash";  // "cash", "digital", "custom", "no_tax"
};

struct Totals {
  double subtotal = 0;
  double discount = 0;
  double discount_percent = 0;
  double charges = 0;
  double service_base = 0;
  double service_percent = 0;
  double service_amount = 0;
  double before_tax = 0;
  double tax_percent = 0;
  double tax_amount = 0;
  double grand_total = 0;
};

// A box's number: its text read as a number, 0 when empty or unreadable.
double box_number(const std::string& text);
// 0..100; not a number gives 0.
double clamp_percent(double value);
// A whole number when within 0.000001 of one ("5"), else 2 decimals ("12.50").
std::string format_adjustment(double value);

// The percent a tax mode stands for ("auto" reads as "cash"; "custom" is the box's own).
double configured_tax_percent(const std::string& mode, const Adjustments& boxes,
                              const TaxRates& rates);
// After a change of the tax mode: the tax box shows the mode's percent. True when the
// box is editable (custom mode).
bool sync_tax_mode(Adjustments& boxes, const TaxRates& rates);
// After the operator typed in the tax box: in custom mode a value above 100 is rewritten
// as 100. False when the change is ignored (not custom).
bool tax_percent_typed(Adjustments& boxes);

// The defaults of a fresh order (discount 0 by amount, service by percent, tax "cash").
void apply_fresh_defaults(Adjustments& boxes, const TaxRates& rates);
// Dining keeps an editable service charge (the tenant's `service_charges` when the box is
// empty) and no charges; other modes have a zero service charge.
void apply_mode_adjustments(Adjustments& boxes, bool dining, double service_setting,
                            const TaxRates& rates);

// Recomputes the totals and rewrites the pair boxes that follow the one typed in last. A
// box keeps the operator's own text while it still reads as the value in force (so "12."
// stays while typing 12.5), and is rewritten when the value was clamped or capped.
Totals refresh_totals(const RestaurantCart& cart, Adjustments& boxes, bool dining);
// The totals map of the order payload, from the boxes as they stand, rounded to 2 places.
Json totals_payload(const RestaurantCart& cart, const Adjustments& boxes, bool dining);

}  // namespace kova::restaurant
