#include "platform/printing_platform.h"

#include <memory>

#include "platform/libusb_port.h"
#include "platform/qt_page_printer.h"
#ifdef _WIN32
#include "platform/winspool_spooler.h"
#else
#include "platform/cups_spooler.h"
#endif

namespace kova {

void install_printing_platform() {
#ifdef _WIN32
  install_spooler(std::make_shared<WinspoolSpooler>());
#else
  install_spooler(std::make_shared<CupsSpooler>());
#endif
  install_usb_port(std::make_shared<LibusbPort>());
  install_page_printer(std::make_shared<QtPagePrinter>());
}

}  // namespace kova
