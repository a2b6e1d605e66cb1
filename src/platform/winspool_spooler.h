#pragma once
// The print spooler through the Windows spooler API: RAW documents to a named printer,
// the local and connected printers, the user's default printer. Built on Windows only.
#include "printing/spooler.h"

namespace kova {

class WinspoolSpooler : public Spooler {
 public:
  std::string default_printer() override;
  std::vector<std::string> printers() override;
  void print_raw(const std::string& printer, const std::string& document_name,
                 const std::string& bytes) override;
};

}  // namespace kova
