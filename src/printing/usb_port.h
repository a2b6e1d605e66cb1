#pragma once
// Raw USB printer access as the receipt transports see it. The platform layer installs
// the real driver (libusb); without one, USB printing reports that the driver is missing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kova {

class UsbPort {
 public:
  virtual ~UsbPort() = default;
  // Opens the printer with these ids, writes every byte, closes it. Throws
  // std::runtime_error with the driver's message.
  virtual void write(std::uint16_t vendor_id, std::uint16_t product_id,
                     const std::string& bytes) = 0;
  // Connected printer-class devices as "vvvv:pppp" (lower-case hex); empty when they
  // cannot be listed.
  virtual std::vector<std::string> connected_printers() { return {}; }
};

// Installs the USB driver every print uses (nullptr removes it). Thread-safe.
void install_usb_port(std::shared_ptr<UsbPort> port);
std::shared_ptr<UsbPort> installed_usb_port();

}  // namespace kova
