#pragma once
// Installs this system's printer access for the receipt transports: the print spooler
// (winspool on Windows, CUPS elsewhere), USB printers (libusb) and drawn pages through the
// printer driver (Qt's printing). Called once at start-up, and by tools that print.
#include <memory>

namespace kova {

class Spooler;

void install_printing_platform();

// This system's print spooler; defined beside each spooler, one of which the build picks.
std::shared_ptr<Spooler> make_system_spooler();

}  // namespace kova
