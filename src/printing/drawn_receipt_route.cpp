/*
 * Keeps one process-wide receipt printing function behind a mutex and hands out either the
 * installed function or the built-in driver route.
 */
#include "printing/drawn_receipt_route.h"

#include <mutex>

#include "printing/drawn_receipt.h"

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

bool _built_in(const Json& payload, const Json& session, const Json& settings, const Json& shop,
               const std::string& printer_name, const std::optional<std::string>& logo_path) {
  return print_receipt_gdi(payload, session, settings, shop, printer_name, logo_path);
}

}  // namespace

void install_drawn_receipt_printer(DrawnReceiptPrinter printer) {
  std::lock_guard<std::mutex> g(_lock());
  _installed() = std::move(printer);
}

DrawnReceiptPrinter drawn_receipt_printer() {
  std::lock_guard<std::mutex> g(_lock());
  // The caller gets a copy, so the lock is released before printing starts and a later install
  // does not disturb a function already handed out.
  if (_installed()) return _installed();
  return _built_in;
}

}  // namespace kova
