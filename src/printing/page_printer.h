#pragma once
// The system's printers as the drawn receipt sees them: a page drawn through the printer
// driver. The platform layer installs the real one (Qt's printing, which drives CUPS here
// and the Windows driver there); without one, drawn printing reports that printing
// support is missing. Keeps the printing layer itself free of the widgets.
#include <functional>
#include <memory>
#include <string>

namespace kova {

class ReceiptCanvas;

class PagePrinter {
 public:
  virtual ~PagePrinter() = default;
  // The default printer's name; empty when there is none.
  virtual std::string default_printer() = 0;
  // One job of one page on `printer`. `draw` lays the page out on a canvas as wide as the
  // printer's printable width, at its resolution, and returns the y below its last
  // drawing; the page is made long enough for it. Throws std::runtime_error with the
  // system's message (unknown printer, driver failure).
  virtual void print_page(const std::string& printer, const std::string& document_name,
                          const std::function<int(ReceiptCanvas&)>& draw) = 0;
};

// Installs the page printer every drawn print uses (nullptr removes it). Thread-safe.
void install_page_printer(std::shared_ptr<PagePrinter> printer);
std::shared_ptr<PagePrinter> installed_page_printer();

}  // namespace kova
