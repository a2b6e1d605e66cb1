/*
 * Registers the system spooler, the libusb port and the Qt page printer as the implementations the
 * printing code uses.
 */
#include "platform/printing_platform.h"

#include <memory>

#include "platform/libusb_port.h"
#include "platform/qt_page_printer.h"
#include "printing/spooler.h"

namespace kova {

void install_printing_platform() {
  install_spooler(make_system_spooler());
  install_usb_port(std::make_shared<LibusbPort>());
  install_page_printer(std::make_shared<QtPagePrinter>());
}

}  // namespace kova
