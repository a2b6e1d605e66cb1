#pragma once
// Drawn pages through Qt's printing: a QPainter on a QPrinter for the named printer (Qt
// drives CUPS here and the Windows driver there).
#include "printing/page_printer.h"

namespace kova {

class QtPagePrinter : public PagePrinter {
 public:
  std::string default_printer() override;
  void print_page(const std::string& printer, const std::string& document_name,
                  const std::function<int(ReceiptCanvas&)>& draw) override;
};

}  // namespace kova
