#pragma once
// When a line of the sale invoice sells more than the shop has.
#include "core/invoice_row.h"

namespace kova {

// The line sells more than a stock figure a live product record gave. A line taking goods
// back (negative units) never does, and neither does a product whose stock is not kept.
bool sells_beyond_stock(const InvoiceRow& row);

}  // namespace kova
