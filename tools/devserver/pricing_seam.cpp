// Stand-in arithmetic until the shared pricing rules are linked in; same order of
// operations and rounding as the till.
#include "pricing_seam.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "http_util.h"

namespace kova::devserver {
namespace {

double _round(double v, int places) {
  if (!std::isfinite(v)) return v;
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return std::strtod(buf, nullptr);
}

double _field(const Json& p, const char* key) { return p.contains(key) ? num(p[key]) : 0.0; }

const std::map<std::string, std::string> RATE_FIELDS = {
    {"wholesale", "whole_sale_price"}, {"supplier", "supplier_price"}, {"branches", "branches_price"},
    {"type_1", "type_1"}, {"type_2", "type_2"}, {"type_3", "type_3"}, {"type_4", "type_4"}, {"type_5", "type_5"}};
const std::map<std::string, std::string> RATE_DISCOUNT_FIELDS = {
    {"local_sale", "local_sale_per"}, {"wholesale", "whole_sale_per"},
    {"supplier", "supplier_sale_per"}, {"branches", "branches_sale_per"}};

double _units(const Json& qty, const Json& pcs, const Json& ppp) {
  double pack = num(ppp, 1.0);
  if (pack == 0) pack = 1;
  return num(qty) + num(pcs) / pack;
}

}  // namespace

double price_for_rate_of(const Json& p, const std::string& rate_type, bool list_rate_mode, double qty) {
  const double cotton = _field(p, "cotton_size");
  if (cotton > 0 && qty >= cotton) return _field(p, "whole_sale_price");
  if (list_rate_mode) {
    const double lr = _field(p, "list_rate");
    return lr > 0 ? lr : _field(p, "l_sale_price");
  }
  const auto it = RATE_FIELDS.find(rate_type);
  double price = it == RATE_FIELDS.end() ? 0.0 : _field(p, it->second.c_str());
  if (!(price > 0)) {
    const double l = _field(p, "l_sale_price");
    price = l != 0 ? l : _field(p, "price");
  }
  return price;
}

double discount_for_rate_of(const Json& p, const std::string& rate_type, bool list_rate_mode) {
  if (!list_rate_mode) return _field(p, "disc");
  const auto it = RATE_DISCOUNT_FIELDS.find(rate_type);
  return it == RATE_DISCOUNT_FIELDS.end() ? _field(p, "disc") : _field(p, it->second.c_str());
}

double line_total_of(const Json& item, const std::string& fbr_sale_type, double m) {
  const double p = num(item.value("price", Json()));
  const double units = _units(item.value("qty", Json()), item.value("pcs", Json()), item.value("p_per_pack", Json()));
  double d = num(item.value("disc", Json()));
  double a = num(item.value("to", Json()));
  const double x = num(item.value("extra_disc", Json()));
  const double g = num(item.value("gst", Json()));
  const double f = num(item.value("f_tax", Json()));
  const bool third = fbr_sale_type.find("3rd Schedule") != std::string::npos;
  auto taxed_of = [&](double dd, double aa) {
    const double before = p - (p * 0.01) * dd - aa;
    const double gst = third ? 0.0 : (before * g) / 100;
    const double ftax = (before * f) / 100;
    return (before + gst) + ftax;
  };
  double taxed = taxed_of(d, a);
  if (m > 0 && taxed < m && units > 0 && (d > 0 || a > 0)) {
    d = 0;
    a = 0;
    taxed = taxed_of(0, 0);
  }
  double t = taxed * units;
  t = t - (t * 0.01) * x;
  return _round(t, 2);
}

InvoiceFigures invoice_figures_of(const Json& lines, const Json& sale) {
  double sub = 0;
  for (const auto& l : lines) sub += num(l.value("total", Json()));
  sub = _round(sub, 2);
  const double base = ((sub - num(sale.value("flat_discount", Json()))) + num(sale.value("transport_charges", Json()))) +
                      num(sale.value("other_charges", Json()));
  const double tax = (base * 0.01) * num(sale.value("flat_sale_tax", Json()));
  return {sub, _round(base + tax, 0)};
}

}  // namespace kova::devserver
