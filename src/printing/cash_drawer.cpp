#include "printing/cash_drawer.h"

#include "printing/printer_transport.h"
#include "printing/receipt_builder.h"

namespace kova {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void send_pulse(const std::string& kind, const std::string& address) {
  if (kind == "windows") {
    const std::string addr = trimmed(address);
    const std::string name = addr.empty() ? default_windows_printer() : addr;
    if (name.empty()) throw ThermalPrintError("No printer name given and no default printer set.");
    print_to_windows(name, DRAWER_PULSE);
    return;
  }
  send_to_printer(DRAWER_PULSE, kind, address);
}

}  // namespace

bool sale_opens_drawer(const std::string& saletype) {
  return saletype == "cash" || saletype == "cash_return";
}

void print_receipt_with_drawer(const Json& payload, const Json& session, const Json& settings,
                               const std::string& type, const std::string& address, int width,
                               const Json& shop, bool open_drawer) {
  const std::string kind = _normalize_printer_type(type);
  if (kind == "windows") {
    print_receipt(payload, session, settings, type, address, width, shop);
    if (open_drawer) send_pulse(kind, address);
    return;
  }
  std::string bytes = build_receipt(payload, session, settings, width, std::nullopt, shop);
  if (open_drawer) bytes += DRAWER_PULSE;
  send_to_printer(bytes, kind, address);
}

void open_cash_drawer(const std::string& type, const std::string& address) {
  send_pulse(_normalize_printer_type(type), address);
}

}  // namespace kova
