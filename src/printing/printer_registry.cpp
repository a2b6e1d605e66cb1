// The installed spooler, USB driver and page printer, shared by every printing thread.
#include <mutex>

#include "printing/page_printer.h"
#include "printing/spooler.h"
#include "printing/usb_port.h"

namespace kova {
namespace {

// One mutex guards all three slots. Being a local static, it is built on first use, so it is ready
// even for calls made during static initialisation.
std::mutex& _lock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<Spooler>& _spooler() {
  static std::shared_ptr<Spooler> s;
  return s;
}
std::shared_ptr<UsbPort>& _usb() {
  static std::shared_ptr<UsbPort> u;
  return u;
}
std::shared_ptr<PagePrinter>& _pages() {
  static std::shared_ptr<PagePrinter> p;
  return p;
}

}  // namespace

void install_spooler(std::shared_ptr<Spooler> spooler) {
  std::lock_guard<std::mutex> g(_lock());
  // A replaced spooler that nobody else holds is destroyed here with the lock held, so its
  // destructor must not call back into this registry.
  _spooler() = std::move(spooler);
}

std::shared_ptr<Spooler> installed_spooler() {
  std::lock_guard<std::mutex> g(_lock());
  // Returns a shared copy, which keeps the spooler alive for a running job even when another one
  // is installed meanwhile.
  return _spooler();
}

void install_usb_port(std::shared_ptr<UsbPort> port) {
  std::lock_guard<std::mutex> g(_lock());
  _usb() = std::move(port);
}

std::shared_ptr<UsbPort> installed_usb_port() {
  std::lock_guard<std::mutex> g(_lock());
  return _usb();
}

void install_page_printer(std::shared_ptr<PagePrinter> printer) {
  std::lock_guard<std::mutex> g(_lock());
  _pages() = std::move(printer);
}

std::shared_ptr<PagePrinter> installed_page_printer() {
  std::lock_guard<std::mutex> g(_lock());
  return _pages();
}

}  // namespace kova
