// The installed spooler and USB driver, shared by every printing thread.
#include <mutex>

#include "printing/spooler.h"
#include "printing/usb_port.h"

namespace kova {
namespace {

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

}  // namespace

void install_spooler(std::shared_ptr<Spooler> spooler) {
  std::lock_guard<std::mutex> g(_lock());
  _spooler() = std::move(spooler);
}

std::shared_ptr<Spooler> installed_spooler() {
  std::lock_guard<std::mutex> g(_lock());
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

}  // namespace kova
