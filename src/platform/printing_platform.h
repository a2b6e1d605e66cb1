#pragma once
// Installs this system's printer access (CUPS spooler, libusb) for the receipt
// transports. Called once at start-up, and by tools that print.
namespace kova {

void install_printing_platform();

}  // namespace kova
