#pragma once
// The invoice grid's columns: which row fields show, how wide, editable or not. A column
// appears only when the tenant flag or user permission that makes its field count is on.
#include <string>
#include <vector>

namespace kova {

class InvoiceDocument;

struct Column {
  std::string key;
  std::string title;
  int width = 90;
  bool editable = false;
  bool numeric = true;
  int decimals = 2;
  bool align_left = false;  // numbers right-aligned, text left
};

std::vector<Column> build_columns(const InvoiceDocument& document);

}  // namespace kova
