/*
 * Compares a line's units with its recorded stock.
 */
#include "core/stock_rule.h"

#include "core/row_fields.h"
#include "rules/num.h"
#include "rules/pricing.h"

namespace kova {

bool sells_beyond_stock(const InvoiceRow& row) {
  if (!row.stock_known || truthy(row_fields::field(row.product, "no_stock_manage"), false))
    return false;
  const double sold = units_for(row.qty, row.pcs, row.p_per_pack);
  // Selling exactly what is left is allowed: 5 of 5 gives false.
  return sold > 0 && sold > row.present_stock;
}

}  // namespace kova
