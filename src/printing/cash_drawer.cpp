/*
 * Decides whether a sale should open the cash drawer, and delivers the opening pulse. Other
 * printer types get the pulse appended to the receipt bytes in one send; the "windows" type prints
 * its receipt first and gets the pulse as a separate job. Decision and printing are independent:
 * print_receipt_with_drawer acts only on the flag it is given.
 */
#include "printing/cash_drawer.h"

#include <cstdio>

#include "printing/escpos_text_view.h"
#include "printing/printer_transport.h"
#include "printing/receipt_builder.h"
#include "printing/receipt_data.h"
#include "printing/receipt_png.h"

namespace kova {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void send_pulse(const std::string& kind, const std::string& address) {
  if (kind == "windows") {
    // A blank or whitespace-only address falls back to the default Windows printer; it is an error
    // only when that is missing too.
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

bool sale_moves_cash(const Json& payload, long long cash_bank_id) {
  if (!payload.is_object()) return false;
  bool other_account = false;
  for (const Tender& tender : sale_tenders(payload)) {
    // Only zero is skipped: a negative amount, as in a refund, counts like a payment.
    if (tender.amount == 0) continue;
    if (tender.bank_id == cash_bank_id) return true;
    other_account = true;
  }
  if (compute_totals(payload).change.value_or(0.0) > 0) return true;
  const auto type = payload.find("saletype");
  // Missing or null counts as "cash"; a value that is not a string becomes "" and matches no cash
  // type. With no tenders and no change, a "cash" sale gives true; with 50 paid to another account
  // it gives false.
  const std::string saletype = type == payload.end() || type->is_null() ? "cash"
                               : type->is_string()                      ? type->get<std::string>()
                                                                        : "";
  return !other_account && sale_opens_drawer(saletype);
}

void print_receipt_with_drawer(const Json& payload, const Json& session, const Json& settings,
                               const std::string& type, const std::string& address, int width,
                               const Json& shop, bool open_drawer) {
  const std::string kind = normalize_printer_type(type);
  if (kind == "windows") {
    // If the receipt throws, no pulse is sent.
    print_receipt(payload, session, settings, type, address, width, shop);
    if (open_drawer) send_pulse(kind, address);
    return;
  }
  std::string bytes = build_receipt(payload, session, settings, width, std::nullopt, shop);
  if (open_drawer) bytes += DRAWER_PULSE;
  send_to_printer(bytes, kind, address);
  if (kind == "file") {
    // A receipt "printed" to a file also gets a readable view and a picture beside it, so
    // a demo or a test bench can see what the paper would show. Best effort only.
    const std::string path =
        trimmed(address).empty() ? std::string(DEFAULT_FILE_PRINTER) : trimmed(address);
    try {
      // A file that cannot be opened skips only the text view; the picture is still tried.
      if (std::FILE* f = std::fopen((path + ".txt").c_str(), "wb")) {
        const std::string text = escpos_text_view(bytes);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
      render_receipt_png(path + ".png", payload, session, settings, shop, std::nullopt, width);
    } catch (const std::exception&) {
    }
  }
}

void open_cash_drawer(const std::string& type, const std::string& address) {
  send_pulse(normalize_printer_type(type), address);
}

}  // namespace kova
