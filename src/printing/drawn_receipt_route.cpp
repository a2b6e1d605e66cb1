#include "printing/drawn_receipt_route.h"

#include <mutex>

#include "printing/thermal_print_error.h"

namespace kova {
namespace {

std::mutex& _lock() {
  static std::mutex m;
  return m;
}

DrawnReceiptPrinter& _installed() {
  static DrawnReceiptPrinter p;
  return p;
}

bool _built_in(const Json&, const Json&, const Json&, const Json&, const std::string&,
               const std::optional<std::string>&) {
  throw ThermalPrintError("Drawn receipts are not available in this build.");
}

}  // namespace

void install_drawn_receipt_printer(DrawnReceiptPrinter printer) {
  std::lock_guard<std::mutex> g(_lock());
  _installed() = std::move(printer);
}

DrawnReceiptPrinter drawn_receipt_printer() {
  std::lock_guard<std::mutex> g(_lock());
  if (_installed()) return _installed();
  return _built_in;
}

}  // namespace kova
