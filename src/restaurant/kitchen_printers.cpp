/*
 * Looks up a slip's printer in the settings map, a category's own entry first and the receipt
 * printer otherwise.
 */
#include "restaurant/kitchen_printers.h"

#include "core/json_members.h"
#include "core/print_settings.h"
#include "rules/text.h"

namespace kova::restaurant {

PrinterTarget receipt_printer(const Json& settings) {
  const PrintSettings p = PrintSettings::from(settings);
  return PrinterTarget{p.printer_type, p.printer_address};
}

PrinterTarget kitchen_printer(const Json& settings, std::int64_t category_id) {
  const std::string key = std::to_string(category_id);
  // Each level is checked before it is indexed, so a missing or misshapen map falls through to the
  // receipt printer.
  if (category_id > 0 && settings.is_object() && settings.contains("kot_printers") &&
      settings["kot_printers"].is_object() && settings["kot_printers"].contains(key)) {
    const Json& row = settings["kot_printers"][key];
    const std::string type = trimmed_member(row, "printer_type");
    // Type and address come from the same entry; without a type its address is ignored too.
    if (!type.empty()) return PrinterTarget{type, trimmed_member(row, "printer_address")};
  }
  return receipt_printer(settings);
}

}  // namespace kova::restaurant
