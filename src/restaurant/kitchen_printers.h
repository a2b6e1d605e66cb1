#pragma once
// Which printer a restaurant slip goes to. The till's receipt printer (`printer_type`,
// `printer_address`) serves everything unless the settings name a kitchen printer for a
// category: `kot_printers` = {"<category id>": {"printer_type": ..., "printer_address": ...}}.
#include <cstdint>
#include <string>

#include "rules/json.h"

namespace kova::restaurant {

struct PrinterTarget {
  std::string type = "windows";
  std::string address;
  bool operator==(const PrinterTarget& o) const { return type == o.type && address == o.address; }
};

// The receipt printer of the settings map.
PrinterTarget receipt_printer(const Json& settings);
// The kitchen printer of a category; the receipt printer when none is set for it.
PrinterTarget kitchen_printer(const Json& settings, std::int64_t category_id);

}  // namespace kova::restaurant
