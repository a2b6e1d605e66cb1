#pragma once
// Raw USB printer output through libusb: find the device by vendor and product id,
// claim its printer interface, write to its bulk-out endpoint, release and close.
#include "printing/usb_port.h"

namespace kova {

class LibusbPort : public UsbPort {
 public:
  static constexpr unsigned WRITE_TIMEOUT_MS = 5000;
  void write(std::uint16_t vendor_id, std::uint16_t product_id, const std::string& bytes) override;
  std::vector<std::string> connected_printers() override;
};

}  // namespace kova
