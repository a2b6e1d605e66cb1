/*
 * Recomputes a sale's figures and reports the first one that disagrees with what the till sent. It
 * goes through the lines in order, then the sub total, then the grand total, and stops at the
 * first mismatch. The arithmetic itself is left to the pricing seam.
 */
#include "pricing_check.h"

#include <cmath>

#include "http_util.h"
#include "pricing_seam.h"

namespace kova::devserver {
namespace {

// Tolerates rounding noise below half a cent: 100.004 against 100.00 passes, 100.01 does not.
bool _differs(double a, double b) { return std::fabs(a - b) > 0.0049; }

}  // namespace

std::optional<std::string> first_pricing_difference(const Json& sale,
                                                    const std::vector<Json>& products) {
  // The sale must have a products array, and the catalogue list must be at least as long, because
  // both are read with the same index.
  const Json& items = sale["products"];
  Json lines = Json::array();
  for (size_t i = 0; i < items.size(); ++i) {
    const Json& item = items[i];
    const Json& product = products[i];
    const double sent = num(item.value("total", Json()));
    // The till prices a line with the product's Third Schedule text and minimum rate; a
    // line reloaded from a saved or queued sale may carry its own values, or none.
    double expected = line_total_of(item, text_of(product.value("fbr_sale_type", Json(""))),
                                    num(product.value("minimum_rate_lock", Json())));
    if (_differs(sent, expected)) {
      const double own = line_total_of(item, text_of(item.value("fbr_sale_type", Json(""))),
                                       num(item.value("minimum_rate_lock", Json())));
      // The line's own values count only if they explain the sent total. Otherwise expected keeps
      // the catalogue figure, which the message then quotes.
      if (!_differs(sent, own)) expected = own;
    }
    if (_differs(sent, expected)) {
      return "Line " + std::to_string(i + 1) + " (" + text_of(item.value("code", Json(""))) +
             "): total " + money2(sent) + " differs from the server's " + money2(expected) + ".";
    }
    // Totals are built from the recomputed line, not the sent one, so small tolerated differences
    // cannot add up: three lines each 0.004 off would shift the sum by 0.012.
    Json line = item;
    line["total"] = expected;
    lines.push_back(line);
  }
  const InvoiceFigures f = invoice_figures_of(lines, sale);
  const double sub = num(sale.value("sub_total", Json()));
  if (_differs(sub, f.sub_total)) {
    return "Sub total " + money2(sub) + " differs from the server's " + money2(f.sub_total) + ".";
  }
  const double grand = num(sale.value("grand_total", Json()));
  if (_differs(grand, f.grand_total)) {
    return "Grand total " + money2(grand) + " differs from the server's " + money2(f.grand_total) +
           ".";
  }
  return std::nullopt;
}

}  // namespace kova::devserver
