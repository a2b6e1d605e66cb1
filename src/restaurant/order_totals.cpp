/*
 * Keeps the discount, service, charges and tax boxes consistent with the cart and works out the
 * order's totals from them. Boxes hold text, and for discount and service a source field tells
 * which of percent and amount was entered; the other is derived from it. apply_fresh_defaults
 * resets the boxes, apply_mode_adjustments then fits them to the mode and tax rate, and
 * refresh_totals rewrites the pairs while computing. totals_payload runs the same calculation on a
 * copy.
 */
#include "restaurant/order_totals.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "restaurant/restaurant_cart.h"
#include "rules/num.h"
#include "rules/number_format.h"

namespace kova::restaurant {
namespace {

constexpr double EPS = 0.000001;

// Writes `value` into `box` unless the box already reads as that value.
void write_box(std::string& box, double value, bool keep_own_text) {
  // Leaves the entered text alone while its value is unchanged, so "10.0" is not turned into "10"
  // under the user's hands.
  if (keep_own_text && std::fabs(box_number(box) - value) <= EPS) return;
  box = format_adjustment(value);
}

// Returns (percent, amount) of one pair against `base` and rewrites the boxes.
std::pair<double, double> sync_pair(std::string& percent_box, std::string& amount_box,
                                    const std::string& source, double base, bool cap) {
  // On a base of 1,000, 10 percent gives 100; an amount of 500 on 3,333 gives about 15.0015, shown
  // as 15.00.
  base = std::max(0.0, base);
  double percent = 0, amount = 0;
  if (source == "percent") {
    percent = clamp_percent(box_number(percent_box));
    amount = base > 0 ? base * percent / 100.0 : 0.0;
  } else {
    amount = std::max(0.0, box_number(amount_box));
    // With the cap an amount of 300 on a base of 200 becomes 200. Without it the check below still
    // limits the amount to a positive base, but on a base of 0 the amount stays and the percent is
    // 0.
    if (cap) amount = std::min(amount, base);
    percent = base > 0 ? amount * 100.0 / base : 0.0;
    if (percent > 100) {
      percent = 100;
      amount = base;
    }
  }
  percent = clamp_percent(percent);
  write_box(percent_box, percent, source == "percent");
  write_box(amount_box, amount, source != "percent");
  return {percent, amount};
}

}  // namespace

// Infinite or not-a-number results become 0 so they cannot spread through the totals.
double box_number(const std::string& text) {
  const double v = _num_text(text, 0.0);
  return std::isfinite(v) ? v : 0.0;
}

double clamp_percent(double value) {
  // NaN is the one value unequal to itself, and it becomes 0 here.
  if (!(value == value)) return 0;
  return std::min(100.0, std::max(0.0, value));
}

std::string format_adjustment(double value) {
  const double whole = std::round(value);
  // Whole values lose their decimals, so 15 reads "15" and 12.5 reads "12.50". The test against 0
  // turns a negative zero into a plain one.
  if (std::fabs(value - whole) <= EPS) return format_fixed(whole == 0 ? 0.0 : whole, 0);
  return format_fixed(value, 2);
}

// Custom takes the percent from the box itself, auto is taxed as cash, and the remaining modes,
// no_tax included, give 0.
double configured_tax_percent(const std::string& mode, const Adjustments& boxes,
                              const TaxRates& rates) {
  double v = 0;
  if (mode == "cash" || mode == "auto")
    v = rates.cash;
  else if (mode == "digital")
    v = rates.digital;
  else if (mode == "custom")
    v = box_number(boxes.tax_percent);
  return clamp_percent(v);
}

bool sync_tax_mode(Adjustments& boxes, const TaxRates& rates) {
  boxes.tax_percent = format_adjustment(configured_tax_percent(boxes.tax_mode, boxes, rates));
  return boxes.tax_mode == "custom";
}

// Rewrites the box only when the typed value is out of range, so 120 becomes "100" and valid text
// stays as typed. Returns false when the mode does not let the percent be typed.
bool tax_percent_typed(Adjustments& boxes) {
  if (boxes.tax_mode != "custom") return false;
  const double typed = box_number(boxes.tax_percent);
  const double clamped = clamp_percent(typed);
  if (std::fabs(clamped - typed) > EPS) boxes.tax_percent = format_adjustment(clamped);
  return true;
}

void apply_fresh_defaults(Adjustments& boxes, const TaxRates& rates) {
  boxes.discount_source = "amount";
  boxes.service_source = "percent";
  boxes.discount_percent = "0";
  boxes.discount_amount = "0";
  // Left empty, not "0", because apply_mode_adjustments fills in the service setting only while
  // this box is empty.
  boxes.service_percent.clear();
  boxes.service_amount = "0";
  boxes.charges = "0";
  boxes.tax_mode = "cash";
  boxes.tax_percent.clear();
  (void)rates;
}

void apply_mode_adjustments(Adjustments& boxes, bool dining, double service_setting,
                            const TaxRates& rates) {
  if (dining) {
    boxes.charges = "0";
    if (boxes.service_percent.empty())
      boxes.service_percent = format_adjustment(clamp_percent(service_setting));
  } else {
    boxes.service_percent = "0";
    boxes.service_amount = "0";
  }
  sync_tax_mode(boxes, rates);
}

// Order matters: each step uses the one before. Dining with a subtotal of 1,000, a discount of
// 100, 10% service and 5% tax gives a base of 900, service 90, 990 before tax, tax 49.50 and a
// total of 1,039.50.
Totals refresh_totals(const RestaurantCart& cart, Adjustments& boxes, bool dining) {
  Totals t;
  t.subtotal = cart.subtotal();
  std::tie(t.discount_percent, t.discount) = sync_pair(
      boxes.discount_percent, boxes.discount_amount, boxes.discount_source, t.subtotal, true);
  t.charges = dining ? 0.0 : std::max(0.0, box_number(boxes.charges));
  t.service_base = std::max(0.0, t.subtotal - t.discount + t.charges);
  if (dining) {
    std::tie(t.service_percent, t.service_amount) = sync_pair(
        boxes.service_percent, boxes.service_amount, boxes.service_source, t.service_base, false);
  }
  t.before_tax = t.service_base + t.service_amount;
  if (boxes.tax_mode != "no_tax") {
    t.tax_percent = clamp_percent(box_number(boxes.tax_percent));
    t.tax_amount = t.before_tax * t.tax_percent / 100.0;
  }
  t.grand_total = t.before_tax + t.tax_amount;
  return t;
}

Json totals_payload(const RestaurantCart& cart, const Adjustments& boxes, bool dining) {
  // The figures the screen shows, from the same boxes by the same rule (the box typed in
  // last wins): a service charge typed as 500 goes out as 500, never recomputed from
  // the rounded percent shown beside it.
  Adjustments copy = boxes;
  const Totals t = refresh_totals(cart, copy, dining);
  // Rounding happens only here, on the finished figures, so it does not feed back into the
  // calculation.
  auto r = [](double v) { return round_to(v, 2); };
  Json out = Json::object();
  out["sub_total"] = r(t.subtotal);
  out["subtotal"] = r(t.subtotal);
  out["discount"] = r(t.discount);
  out["discount_percent"] = r(t.discount_percent);
  out["charges"] = r(t.charges);
  out["charges_percent"] = 0;
  // This key carries the service percent; the money is in service_amount.
  out["service_charges"] = r(t.service_percent);
  out["service_amount"] = r(t.service_amount);
  out["tax_mode"] = boxes.tax_mode;
  out["tax_percent"] = r(t.tax_percent);
  out["tax_amount"] = r(t.tax_amount);
  out["net_total"] = r(t.grand_total);
  out["grand_total"] = r(t.grand_total);
  return out;
}

}  // namespace kova::restaurant
