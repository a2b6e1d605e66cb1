/*
 * Computes line and invoice money from loose JSON values and shapes the results back into JSON. A
 * price and a discount are picked from the product map, a line is priced per unit and multiplied
 * by its units, and the invoice adds up the totals already stored in its rows without pricing them
 * again. Intermediate values stay unrounded within a line; rounding happens as results are stored.
 * The functions share only constant lookup tables and null or empty fallbacks, so a result depends
 * on the arguments alone.
 */
#include "rules/pricing.h"

namespace kova {
namespace {

// A missing key and a map that is not an object both read as null, which the number readers turn
// into their fallback. The result refers into `map` or to the shared null, so it must not outlive
// `map`.
const Json& field(const Json& map, const char* key) {
  static const Json NONE;
  if (!map.is_object()) return NONE;
  auto it = map.find(key);
  return it == map.end() ? NONE : *it;
}

const Json& field(const Json& map, const std::string& key) { return field(map, key.c_str()); }

std::string text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

struct UnitPrice {
  double before;
  double gst;
  double ftax;
  double taxed;
};

// The operations in exactly this order: the server evaluates them so.
UnitPrice price_one_unit(double p, double d, double a, double g, double f, bool third_schedule) {
  // Both taxes are taken on the discounted price, not on each other. With p 100, d 10, a 5, g 18
  // and f 2: before is 85, gst 15.3, ftax 1.7 and taxed 102. The third-schedule case drops gst
  // only; ftax still applies.
  UnitPrice u{};
  u.before = p - (p * 0.01) * d - a;
  u.gst = third_schedule ? 0.0 : (u.before * g) / 100;
  u.ftax = (u.before * f) / 100;
  u.taxed = (u.before + u.gst) + u.ftax;
  return u;
}

// A template so that a vector of rows and a JSON array run through the same arithmetic; `count` is
// passed in by the caller.
template <typename Lines>
InvoiceTotals totals_of(const Lines& lines, int count, const Json& flat_discount,
                        const Json& transport_charges, const Json& other_charges,
                        const Json& flat_sale_tax) {
  InvoiceTotals t;
  double sub = 0.0;
  double units = 0.0;
  for (const Json& line : lines) {
    sub += _num(field(line, "total"));
    units += units_for(field(line, "qty"), field(line, "pcs"), field(line, "p_per_pack"));
  }
  // The subtotal is rounded before the charges and the tax build on it, so they start from the
  // figure that is shown.
  t.sub_total = round_to(sub, 2);
  t.flat_discount = _num(flat_discount);
  t.transport_charges = _num(transport_charges);
  t.other_charges = _num(other_charges);
  t.tax_percent = _num(flat_sale_tax);
  double base = ((t.sub_total - t.flat_discount) + t.transport_charges) + t.other_charges;
  double tax = (base * 0.01) * t.tax_percent;
  // Uses the unrounded tax; the two-place tax_amount is derived separately and does not feed this
  // sum. A base of 1000 at 5 percent gives 1050, while 1050.5 would go to 1050 because ties go to
  // even.
  t.grand_total = round_to_int(base + tax);
  t.tax_amount = round_to(tax, 2);
  t.total_units = round_to(units, 3);
  t.line_count = count;
  return t;
}

}  // namespace

// Built on first use and then shared. A rate type without an entry, such as local_sale, is not an
// error: the lookup in price_for_rate misses and the local price is used.
const std::map<std::string, std::string>& RATE_FIELDS() {
  static const std::map<std::string, std::string> fields = {{"wholesale", "whole_sale_price"},
                                                            {"supplier", "supplier_price"},
                                                            {"branches", "branches_price"},
                                                            {"type_1", "type_1"},
                                                            {"type_2", "type_2"},
                                                            {"type_3", "type_3"},
                                                            {"type_4", "type_4"},
                                                            {"type_5", "type_5"}};
  return fields;
}

const std::map<std::string, std::string>& RATE_DISCOUNT_FIELDS() {
  static const std::map<std::string, std::string> fields = {{"local_sale", "local_sale_per"},
                                                            {"wholesale", "whole_sale_per"},
                                                            {"supplier", "supplier_sale_per"},
                                                            {"branches", "branches_sale_per"}};
  return fields;
}

double price_for_rate(const Json& product, const std::string& rate_type, bool list_rate_mode,
                      const Json& qty) {
  // A bale is sold at the wholesale price whatever the rate type.
  double cotton = _num(field(product, "cotton_size"));
  // Tested before the list-rate mode, so it overrides that too, and the wholesale price is
  // returned even when it is 0. With cotton_size 40, a qty of 40 already counts as a bale; the
  // default qty of 0 never does.
  if (cotton > 0 && _num(qty) >= cotton) return _num(field(product, "whole_sale_price"));
  if (list_rate_mode) {
    double list = _num(field(product, "list_rate"));
    return list > 0 ? list : _num(field(product, "l_sale_price"));
  }
  double price = 0.0;
  auto it = RATE_FIELDS().find(rate_type);
  if (it != RATE_FIELDS().end()) price = _num(field(product, it->second));
  // A rate price of zero or less counts as not set and falls through to l_sale_price, then to
  // price when that is 0.
  if (price > 0) return price;
  double local = _num(field(product, "l_sale_price"));
  return local != 0 ? local : _num(field(product, "price"));
}

// In list-rate mode a mapped rate type uses its own field even when that reads as 0; disc serves
// only unmapped rate types and the other mode.
double discount_for_rate(const Json& product, const std::string& rate_type, bool list_rate_mode) {
  if (list_rate_mode) {
    auto it = RATE_DISCOUNT_FIELDS().find(rate_type);
    if (it != RATE_DISCOUNT_FIELDS().end()) return _num(field(product, it->second));
  }
  return _num(field(product, "disc"));
}

double units_for(const Json& qty, const Json& pcs, const Json& pieces_per_pack) {
  // A missing pack size and a pack size of 0 both become 1, which keeps the division defined. Two
  // packs and 3 pieces at 12 per pack give 2.25 units.
  double pack = _num(pieces_per_pack, 1.0);
  if (pack == 0) pack = 1.0;
  return _num(qty) + _num(pcs) / pack;
}

// Reads the loose inputs once, prices one unit, applies the minimum-rate lock, then multiplies by
// the units and takes off the extra discount. Rounding waits until the fields are stored, so the
// total comes from the full-precision rate and can differ from taxed_rate times units.
LineResult calculate_line(const Json& price, const Json& qty, const Json& pcs, const Json& bonus,
                          const Json& pieces_per_pack, const Json& disc_percent,
                          const Json& disc_amount, const Json& extra_disc_percent,
                          const Json& gst_percent, const Json& f_tax_percent,
                          const Json& fbr_sale_type, const Json& minimum_rate_lock,
                          bool enforce_min_rate) {
  (void)bonus;
  LineResult r;
  double p = _num(price);
  double units = units_for(qty, pcs, pieces_per_pack);
  double d = _num(disc_percent);
  double a = _num(disc_amount);
  double x = _num(extra_disc_percent);
  double g = _num(gst_percent);
  double f = _num(f_tax_percent);
  double m = _num(minimum_rate_lock);
  bool third_schedule = text_of(fbr_sale_type).find("3rd Schedule") != std::string::npos;

  // Compares the price as given, before discounts and tax, and only reports; the price is left as
  // it is.
  r.min_rate_violation = enforce_min_rate && m > 0 && p < m;
  UnitPrice u = price_one_unit(p, d, a, g, f, third_schedule);
  // The lock only ever removes discounts; it never raises a price.
  if (enforce_min_rate && m > 0 && u.taxed < m && units > 0 && (d > 0 || a > 0)) {
    d = 0.0;
    a = 0.0;
    r.discount_reset = true;
    u = price_one_unit(p, d, a, g, f, third_schedule);
  }
  double t = u.taxed * units;
  // The extra discount comes after the lock check, so it is neither tested against the lock nor
  // removed by it. A rate of 102 for 2.25 units is 229.5, and 2 percent off leaves 224.91.
  t = t - (t * 0.01) * x;

  r.units = units;
  r.unit_price = p;
  r.before_tax = round_to(u.before, 4);
  r.gst_amount = round_to(u.gst, 4);
  r.f_tax_amount = round_to(u.ftax, 4);
  r.taxed_rate = round_to(u.taxed, 4);
  r.total = round_to(t, 2);
  r.disc_percent = d;
  r.disc_amount = a;
  return r;
}

InvoiceTotals calculate_invoice(const std::vector<Json>& lines, const Json& flat_discount,
                                const Json& transport_charges, const Json& other_charges,
                                const Json& flat_sale_tax) {
  return totals_of(lines, static_cast<int>(lines.size()), flat_discount, transport_charges,
                   other_charges, flat_sale_tax);
}

InvoiceTotals calculate_invoice(const Json& lines, const Json& flat_discount,
                                const Json& transport_charges, const Json& other_charges,
                                const Json& flat_sale_tax) {
  // Static because `list` may be bound to it by reference. Without the array test, an object would
  // have its member values walked as rows.
  static const Json EMPTY = Json::array();
  const Json& list = lines.is_array() ? lines : EMPTY;
  return totals_of(list, static_cast<int>(list.size()), flat_discount, transport_charges,
                   other_charges, flat_sale_tax);
}

Json line_to_payload(const Json& row) {
  // Takes the first key whose value is not blank, so an id of 0 or "" gives way to prod_id. The
  // value is returned as a copy with its JSON type unchanged.
  auto first_given = [&](std::initializer_list<const char*> keys, const Json& fallback) {
    for (const char* k : keys) {
      const Json& v = field(row, k);
      if (!_is_blank(v)) return v;
    }
    return fallback;
  };
  // The same zero rule as in units_for, so the payload carries the divisor that the units were
  // computed with.
  double per_pack = _num(field(row, "p_per_pack"), 1.0);
  if (per_pack == 0) per_pack = 1.0;
  const Json& variant = field(row, "variant_id");

  Json item = Json::object();
  item["id"] = first_given({"id", "prod_id"}, 0);
  item["code"] = first_given({"code"}, "");
  item["name"] = first_given({"name"}, "");
  item["qty"] = _num(field(row, "qty"));
  item["pcs"] = _num(field(row, "pcs"));
  item["bonus"] = _num(field(row, "bonus"));
  item["bags_qty"] = _num(field(row, "bags"));
  item["price"] = _num(field(row, "price"));
  item["gst"] = _num(field(row, "gst"));
  item["f_tax"] = _num(field(row, "f_tax"));
  item["disc"] = _num(field(row, "disc"));
  item["to"] = _num(field(row, "to"));
  item["extra_disc"] = _num(field(row, "extra_disc"));
  item["p_per_pack"] = per_pack;
  item["total"] = _num(field(row, "total"));
  item["line_uid"] = first_given({"line_uid"}, "");
  // A blank variant, including 0 and empty text, is sent as null and not as the value found in the
  // row.
  item["variant_id"] = _is_blank(variant) ? Json() : variant;
  item["serial_id"] = nullptr;
  item["spec_a"] = "";
  item["spec_b"] = "";
  return item;
}

// The discounts here are the applied ones, so after a lock reset they read 0 whatever was entered.
Json to_json(const LineResult& r) {
  return Json{{"units", r.units},
              {"unit_price", r.unit_price},
              {"before_tax", r.before_tax},
              {"gst_amount", r.gst_amount},
              {"f_tax_amount", r.f_tax_amount},
              {"taxed_rate", r.taxed_rate},
              {"total", r.total},
              {"disc_percent", r.disc_percent},
              {"disc_amount", r.disc_amount},
              {"min_rate_violation", r.min_rate_violation},
              {"discount_reset", r.discount_reset}};
}

Json to_json(const InvoiceTotals& t) {
  return Json{{"sub_total", t.sub_total},
              {"flat_discount", t.flat_discount},
              {"transport_charges", t.transport_charges},
              {"other_charges", t.other_charges},
              {"tax_percent", t.tax_percent},
              {"tax_amount", t.tax_amount},
              {"grand_total", t.grand_total},
              {"total_units", t.total_units},
              {"line_count", t.line_count}};
}

}  // namespace kova
