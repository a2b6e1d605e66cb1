#pragma once
// The system print spooler as the receipt transports see it: named printers that take a
// RAW document. The platform layer installs the real one (CUPS here, winspool on
// Windows); without one, spooler printing reports that support is missing.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kova {

// A spooler failure with the system's message; `at_open` when the printer itself could
// not be opened (unknown name, scheduler unreachable).
class SpoolerError : public std::runtime_error {
 public:
  SpoolerError(const std::string& message, bool at_open)
      : std::runtime_error(message), _at_open(at_open) {}
  bool at_open() const { return _at_open; }

 private:
  bool _at_open;
};

class Spooler {
 public:
  virtual ~Spooler() = default;
  // The default printer's name; empty when there is none or it cannot be determined.
  virtual std::string default_printer() = 0;
  // Local and connected printers; empty when they cannot be listed.
  virtual std::vector<std::string> printers() = 0;
  // One RAW document holding exactly `bytes`; throws SpoolerError.
  virtual void print_raw(const std::string& printer, const std::string& document_name,
                         const std::string& bytes) = 0;
};

// Installs the spooler every print uses (nullptr removes it). Thread-safe.
void install_spooler(std::shared_ptr<Spooler> spooler);
std::shared_ptr<Spooler> installed_spooler();

}  // namespace kova
