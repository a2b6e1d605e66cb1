#pragma once
// Installs this system's printer access for the receipt transports: the print spooler
// (CUPS), USB printers (libusb) and drawn pages through the printer driver (Qt's printing). Called once at start-up, and by tools that print.
namespace kova {

void install_printing_platform();

}  // namespace kova
