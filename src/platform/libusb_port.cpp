/*
 * Sends bytes straight to a USB printer and lists the printers that are plugged in. Both methods
 * open their own libusb context and keep no state between calls. Small owner structs release what
 * libusb hands out, also when an exception is thrown, and their order of declaration matters:
 * destruction runs backwards, so descriptor and device handle go before the context they depend
 * on.
 */
#include "platform/libusb_port.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

namespace kova {
namespace {

std::runtime_error _error(int code) {
  return std::runtime_error(libusb_strerror(static_cast<libusb_error>(code)));
}

struct Context {
  libusb_context* ctx = nullptr;
  ~Context() {
    if (ctx) libusb_exit(ctx);
  }
};

struct Handle {
  libusb_device_handle* h = nullptr;
  // Stays -1 until the claim has succeeded, so a failed claim closes the device without releasing
  // an interface it never held. Interface 0 is valid, hence the test for >= 0.
  int claimed = -1;
  ~Handle() {
    if (h && claimed >= 0) libusb_release_interface(h, claimed);
    if (h) libusb_close(h);
  }
};

struct Config {
  libusb_config_descriptor* cfg = nullptr;
  ~Config() {
    if (cfg) libusb_free_config_descriptor(cfg);
  }
};

// The printer-class interface with a bulk-out endpoint, else any interface with one.
bool _find_endpoint(const libusb_config_descriptor* cfg, int& iface, unsigned char& endpoint) {
  // Pass 0 skips everything but printer-class interfaces; pass 1 takes any class, for devices that
  // declare a vendor-specific one. The first match wins.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < cfg->bNumInterfaces; ++i) {
      const libusb_interface& itf = cfg->interface[i];
      for (int a = 0; a < itf.num_altsetting; ++a) {
        const libusb_interface_descriptor& d = itf.altsetting[a];
        if (pass == 0 && d.bInterfaceClass != LIBUSB_CLASS_PRINTER) continue;
        for (int e = 0; e < d.bNumEndpoints; ++e) {
          const libusb_endpoint_descriptor& ep = d.endpoint[e];
          // The low two bits of bmAttributes give the transfer type and the top bit of the address
          // the direction: 0x02 is an out endpoint, 0x82 an in endpoint.
          if ((ep.bmAttributes & 0x03) == LIBUSB_TRANSFER_TYPE_BULK &&
              (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_OUT) {
            iface = d.bInterfaceNumber;
            endpoint = ep.bEndpointAddress;
            return true;
          }
        }
      }
    }
  }
  return false;
}

}  // namespace

void LibusbPort::write(std::uint16_t vendor_id, std::uint16_t product_id,
                       const std::string& bytes) {
  Context context;
  if (const int r = libusb_init(&context.ctx); r != 0) {
    context.ctx = nullptr;
    throw _error(r);
  }
  Handle handle;
  handle.h = libusb_open_device_with_vid_pid(context.ctx, vendor_id, product_id);
  if (!handle.h) {
    char id[16];
    std::snprintf(id, sizeof id, "%04x:%04x", vendor_id, product_id);
    throw std::runtime_error(std::string("no USB printer ") + id +
                             " is connected or it cannot be opened");
  }
  Config config;
  if (const int r = libusb_get_active_config_descriptor(libusb_get_device(handle.h), &config.cfg);
      r != 0) {
    config.cfg = nullptr;
    throw _error(r);
  }
  int iface = -1;
  unsigned char endpoint = 0;
  if (!_find_endpoint(config.cfg, iface, endpoint))
    throw std::runtime_error("the device has no bulk-out endpoint");
  // Must precede the claim, which fails while a kernel driver holds the interface. The result is
  // ignored because some systems do not support detaching, and the claim reports any real
  // obstacle.
  libusb_set_auto_detach_kernel_driver(handle.h, 1);
  if (const int r = libusb_claim_interface(handle.h, iface); r != 0) throw _error(r);
  handle.claimed = iface;

  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // For 40000 bytes the chunks are 16384, 16384 and 7232 when each transfer completes.
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 16384));
    int done = 0;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data() + sent));
    const int r = libusb_bulk_transfer(handle.h, endpoint, data, chunk, &done, WRITE_TIMEOUT_MS);
    // A timeout can still have moved part of the chunk. If 4096 bytes went out, the loop resumes
    // right after them, so nothing is lost or printed twice; an error without progress ends the
    // write.
    if (r != 0 && done <= 0) throw _error(r);
    sent += static_cast<std::size_t>(done);
  }
}

}  // namespace kova

namespace kova {

std::vector<std::string> LibusbPort::connected_printers() {
  Context context;
  if (libusb_init(&context.ctx) != 0) return {};
  libusb_device** list = nullptr;
  const auto count = libusb_get_device_list(context.ctx, &list);
  std::vector<std::string> found;
  // A negative count reports an error; the loop then does not run and the result is empty.
  for (std::remove_const_t<decltype(count)> i = 0; i < count; ++i) {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(list[i], &desc) != 0) continue;
    Config config;
    // A device without an active configuration is judged by its first one, and skipped if that
    // cannot be read either.
    if (libusb_get_active_config_descriptor(list[i], &config.cfg) != 0 &&
        libusb_get_config_descriptor(list[i], 0, &config.cfg) != 0) {
      continue;
    }
    // Many printers leave the device class unset and declare it per interface, so both places are
    // searched.
    bool printer = desc.bDeviceClass == LIBUSB_CLASS_PRINTER;
    for (int n = 0; !printer && n < config.cfg->bNumInterfaces; ++n) {
      const libusb_interface& itf = config.cfg->interface[n];
      for (int a = 0; a < itf.num_altsetting; ++a)
        printer = printer || itf.altsetting[a].bInterfaceClass == LIBUSB_CLASS_PRINTER;
    }
    if (!printer) continue;
    // Four hex digits, a colon, four more and the terminating zero fill exactly 10 characters, as
    // in "1234:00ab".
    char ids[10];
    std::snprintf(ids, sizeof ids, "%04x:%04x", desc.idVendor, desc.idProduct);
    // Two printers of the same model yield one entry, as the ids cannot tell them apart.
    if (std::find(found.begin(), found.end(), ids) == found.end()) found.emplace_back(ids);
  }
  if (list != nullptr) libusb_free_device_list(list, 1);
  return found;
}

}  // namespace kova
