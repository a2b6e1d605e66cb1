// The server prices with the till's own rules library, so a sale the till adds up is a
// sale the server accepts.
#include "pricing_seam.h"

#include "rules/pricing.h"

namespace kova::devserver {
namespace {

// Turns an absent key into null, since [] on a const object must not be used with a key that is
// not there.
Json _get(const Json& obj, const char* key) { return obj.contains(key) ? obj[key] : Json(); }

}  // namespace

double price_for_rate_of(const Json& p, const std::string& rate_type, bool list_rate_mode,
                         double qty) {
  return price_for_rate(p, rate_type, list_rate_mode, qty);
}

double discount_for_rate_of(const Json& p, const std::string& rate_type, bool list_rate_mode) {
  return discount_for_rate(p, rate_type, list_rate_mode);
}

// Passes the line's members on in the order calculate_line expects and keeps only the total. The
// sale type and minimum rate are parameters, not read from the item, so the pricing check can try
// the catalogue's values first and the line's own afterwards.
double line_total_of(const Json& item, const std::string& fbr_sale_type, double minimum_rate_lock) {
  // An absent pack size counts as 1, unlike the other members, which become null. A pack size that
  // is present but null is passed on as null.
  const Json ppp = item.contains("p_per_pack") ? item["p_per_pack"] : Json(1);
  return calculate_line(_get(item, "price"), _get(item, "qty"), _get(item, "pcs"),
                        _get(item, "bonus"), ppp, _get(item, "disc"), _get(item, "to"),
                        _get(item, "extra_disc"), _get(item, "gst"), _get(item, "f_tax"),
                        fbr_sale_type, minimum_rate_lock, true)
      .total;
}

// Works from the totals already in the lines, so these must be settled first. Discount, charges
// and flat tax come from the sale itself.
InvoiceFigures invoice_figures_of(const Json& lines, const Json& sale) {
  const InvoiceTotals t =
      calculate_invoice(lines, _get(sale, "flat_discount"), _get(sale, "transport_charges"),
                        _get(sale, "other_charges"), _get(sale, "flat_sale_tax"));
  return {t.sub_total, static_cast<double>(t.grand_total)};
}

}  // namespace kova::devserver
