#pragma once
// Prints a saved invoice through the tenant's server-rendered template: fetches the page
// with the till's session, makes it work as a local file and opens it in the browser.
// Runs on a worker thread; keeps no state of its own between prints.
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

class FileOpener;
class InvoicePageSource;

class InvoicePrinter {
 public:
  InvoicePrinter(InvoicePageSource& source, FileOpener& opener);

  // Tenant setting simple_bill, else the bootstrap's default_invoice_template, else t1.
  std::string default_template() const;
  // The bootstrap's invoice_templates (empty when missing).
  Json templates() const;
  // Returns the path of the file written and opened; throws PrintError.
  std::string print_invoice(const std::string& invoice_no, const std::string& saletype,
                            const std::optional<std::string>& template_name = std::nullopt,
                            bool autoprint = true);

 private:
  Json _bootstrap() const;

  InvoicePageSource& _source;
  FileOpener& _opener;
};

}  // namespace kova
