#pragma once
// How the grid reads and writes one invoice row's fields by column key, and the key that
// tells one line from another for the flash highlight.
#include <string>

namespace kova {

struct InvoiceRow;

double row_number(const InvoiceRow& row, const std::string& key);
std::string row_text(const InvoiceRow& row, const std::string& key);
// Stores a typed value; a typed rate marks the row as priced by hand. False for a key the
// grid cannot edit.
bool set_row_number(InvoiceRow& row, const std::string& key, double value);
// The first of line_uid, code, barcode, vcode, variant_id, serial_id, item_id, product_id
// that holds something, paired with its folded text; empty when none does.
std::string row_key(const InvoiceRow& row);

}  // namespace kova
