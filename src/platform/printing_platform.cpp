#include "platform/printing_platform.h"

#include <memory>

#include "platform/cups_spooler.h"
#include "platform/libusb_port.h"
#include "platform/qt_page_printer.h"

namespace kova {

void install_printing_platform() {
  install_spooler(std::make_shared<CupsSpooler>());
  install_usb_port(std::make_shared<LibusbPort>());
  install_page_printer(std::make_shared<QtPagePrinter>());
}

}  // namespace kova
