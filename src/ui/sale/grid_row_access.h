#pragma once
// How the grid reads and writes one invoice row's fields by column key, and the key that
// tells one line from another for the flash highlight.
#include <string>

#include "rules/json.h"

namespace kova {

double row_number(const Json& row, const std::string& key);
std::string row_text(const Json& row, const std::string& key);
// Stores a typed value; a typed rate marks the row as priced by hand.
void set_row_number(Json& row, const std::string& key, double value);
bool row_discount_reset(const Json& row);
// The first of line_uid, code, barcode, vcode, variant_id, serial_id, item_id, product_id
// that holds something, paired with its folded text; empty when none does.
std::string row_key(const Json& row);

}  // namespace kova
