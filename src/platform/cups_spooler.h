#pragma once
// The print spooler through CUPS: RAW jobs to a named queue or the default destination.
#include "printing/spooler.h"

namespace kova {

class CupsSpooler : public Spooler {
 public:
  // `server` is a scheduler address (host name or local socket path); empty uses the
  // client's configured scheduler. Each call opens and closes its own connection.
  explicit CupsSpooler(std::string server = {});
  std::string default_printer() override;
  std::vector<std::string> printers() override;
  void print_raw(const std::string& printer, const std::string& document_name,
                 const std::string& bytes) override;

 private:
  std::string _server;
};

}  // namespace kova
