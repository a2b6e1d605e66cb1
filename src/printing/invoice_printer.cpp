/*
 * Turns an invoice number into a local HTML file and opens it: choose a template, build the path,
 * fetch the page, add the script, write the file, open it. Fetching, writing and opening each wrap
 * their failure in a PrintError with its own wording, so the message tells which step went wrong.
 * Bootstrap failures are swallowed instead, and the template choice falls back to a constant.
 */
#include "printing/invoice_printer.h"

#include <QString>
#include <exception>

#include "printing/file_opener.h"
#include "printing/invoice_page_source.h"
#include "printing/print_error.h"
#include "printing/print_page.h"

namespace kova {
namespace {

// Missing, non-text and blank values all come back as an empty string, so callers need a single
// test before moving on to their next choice.
std::string _text_of(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>()).trimmed().toStdString();
}

bool _blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

}  // namespace

InvoicePrinter::InvoicePrinter(InvoicePageSource& source, FileOpener& opener)
    : _source(source), _opener(opener) {}

Json InvoicePrinter::_bootstrap() const {
  try {
    Json boot = _source.bootstrap();
    // Callers use value() and find() on the result, so anything other than an object is replaced
    // by an empty one.
    return boot.is_object() ? boot : Json::object();
  } catch (const std::exception&) {
    return Json::object();
  }
}

std::string InvoicePrinter::default_template() const {
  const Json boot = _bootstrap();
  const std::string simple_bill = _text_of(boot.value("settings", Json::object()), "simple_bill");
  if (!simple_bill.empty()) return simple_bill;
  const std::string fallback = _text_of(boot, "default_invoice_template");
  if (!fallback.empty()) return fallback;
  return DEFAULT_TEMPLATE;
}

Json InvoicePrinter::templates() const {
  const Json boot = _bootstrap();
  const auto it = boot.find("invoice_templates");
  if (it == boot.end() || !it->is_array()) return Json::array();
  return *it;
}

std::string InvoicePrinter::print_invoice(const std::string& invoice_no,
                                          const std::string& saletype,
                                          const std::optional<std::string>& template_name,
                                          bool autoprint) {
  // A template name that was passed in is used as it is, even when empty; only an absent one leads
  // to the default.
  const std::string chosen = template_name ? *template_name : default_template();
  const std::string path = build_print_path(invoice_no, saletype, chosen);

  std::string html;
  try {
    html = _source.fetch_page(path);
  } catch (const std::exception& e) {
    throw PrintError(std::string("Could not fetch the invoice from the server: ") + e.what());
  }
  // A page of nothing but spaces is refused here, before a file is written or a browser opened.
  if (_blank(html)) throw PrintError("The server returned an empty invoice page.");

  const std::string page = inject_page_script(html, _source.server_url(), autoprint);
  const std::string file = print_file_path(invoice_no);
  try {
    write_page_file(file, page);
  } catch (const std::exception& e) {
    throw PrintError(std::string("Could not write the print file: ") + e.what());
  }
  try {
    _opener.open(file);
  } catch (const std::exception& e) {
    // The file has been written by now, so the message gives its path and the user can open it by
    // hand.
    throw PrintError("The invoice was prepared at " + file +
                     " but could not be opened: " + e.what());
  }
  return file;
}

}  // namespace kova
