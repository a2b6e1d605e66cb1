/*
 * Delivers receipts to a printer chosen by a type text and an address text. print_receipt is the
 * entry for a whole sale: the "windows" type is drawn through the driver, while the other types
 * get a byte stream that send_to_printer routes to the network, USB or a file. Addresses are taken
 * apart and checked here before a transport is called. Transport failures are turned into
 * ThermalPrintError with a message for the operator, whereas the printer queries at the end answer
 * with empty results.
 */
#include "printing/printer_transport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "printing/drawn_receipt_route.h"
#include "printing/receipt_builder.h"
#include "printing/spooler.h"
#include "printing/tcp_send.h"
#include "printing/usb_port.h"

namespace kova {
namespace {

std::string _trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Empty parts are kept: "host:" gives "host" and "", and an empty text gives one empty part.
// Callers can thus tell a malformed address by the number of parts.
std::vector<std::string> _split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return parts;
    start = pos + 1;
  }
}

// Accepts an optional sign followed by digits alone: "+9100" gives 9100, while "", "-" and "91a"
// fail. On failure `out` is left as it was.
bool _whole_number(const std::string& text, long long& out) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
    // Capping at every step prevents overflow however long the text is, and the result still fits
    // the int it is later cast to.
    if (v > 1000000000LL) v = 1000000000LL;  // far out of port range; keeps the sign
  }
  out = negative ? -v : v;
  return true;
}

// A USB id as hexadecimal text ("04b8", "0x04B8").
bool _hex_id(const std::string& raw, std::uint16_t& out) {
  std::string text = _trim(raw);
  // A bare "0x" is too short to lose its prefix and fails on the "x" below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = text.substr(2);
  // Four hex digits are the most that fit in 16 bits, so the cast at the end loses nothing.
  // "0x04B8" gives 1208.
  if (text.empty() || text.size() > 4) return false;
  unsigned v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                           ? c - '0'
                                           : std::tolower(c) - 'a' + 10);
  }
  out = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace

std::string normalize_printer_type(const std::string& type) {
  std::string t = _trim(type);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An empty or blank type means "windows"; unknown types pass through and are rejected in
  // send_to_printer.
  return t.empty() ? "windows" : t;
}

// Sends ready-made bytes. Unlike print_receipt, the "windows" type here passes them raw to the
// spooler instead of drawing a page.
void send_to_printer(const std::string& bytes, const std::string& type,
                     const std::string& address) {
  const std::string kind = normalize_printer_type(type);
  const std::string addr = _trim(address);
  if (kind == "windows") {
    // The default printer lookup returns an empty name on errors too, so a failing spooler ends in
    // the same message as having no default.
    const std::string name = addr.empty() ? default_windows_printer() : addr;
    if (name.empty()) throw ThermalPrintError("No printer name given and no default printer set.");
    print_to_windows(name, bytes);
  } else if (kind == "network") {
    const auto parts = _split(addr, ':');
    long long port = 0;
    // Exactly one colon is allowed, which rules out a bare IPv6 address. The port text is read
    // only once the part count is right, so parts[1] exists.
    if (parts.size() != 2 || !_whole_number(_trim(parts[1]), port)) {
      throw ThermalPrintError("Network printer address must be host:port, e.g. 192.168.1.100:9100");
    }
    print_to_network(_trim(parts[0]), static_cast<int>(port), bytes);
  } else if (kind == "usb") {
    const auto parts = _split(addr, ':');
    if (parts.size() != 2)
      throw ThermalPrintError("USB printer address must be vendor:product in hex, e.g. 04b8:0202");
    print_to_usb(parts[0], parts[1], bytes);
  } else if (kind == "file") {
    print_to_file(addr.empty() ? DEFAULT_FILE_PRINTER : addr, bytes);
  } else {
    throw ThermalPrintError("Unknown printer type '" + kind + "'. Use windows, network or usb.");
  }
}

// The result is true whenever the call returns; failures arrive as exceptions. `width` matters
// only for the byte stream, since the drawn receipt isn't given it.
bool print_receipt(const Json& payload, const Json& session, const Json& settings,
                   const std::string& type, const std::string& address, int width, const Json& shop,
                   const std::optional<std::string>& logo_path) {
  const std::string kind = normalize_printer_type(type);
  if (kind == "windows") {
    const std::string addr = _trim(address);
    const std::string name = addr.empty() ? default_windows_printer() : addr;
    if (name.empty()) throw ThermalPrintError("No printer name given and no default printer set.");
    // The name is settled before drawing, so the drawn route is given a name that isn't empty.
    drawn_receipt_printer()(payload, session, settings, shop, name, logo_path);
    return true;
  }
  send_to_printer(build_receipt(payload, session, settings, width, logo_path, shop), kind, address);
  return true;
}

void print_to_windows(const std::string& printer_name, const std::string& bytes) {
  // The local shared pointer keeps the spooler alive until the job is done, even if it is replaced
  // from another thread.
  const auto spooler = installed_spooler();
  if (!spooler)
    throw ThermalPrintError(
        "Printing to a named printer is not supported here: no print spooler is installed.");
  try {
    spooler->print_raw(printer_name, RECEIPT_DOCUMENT_NAME, bytes);
  } catch (const SpoolerError& e) {
    // Only a failure to open the printer names it in the message; later ones are reported as a
    // failed print.
    if (e.at_open())
      throw ThermalPrintError("Cannot open printer '" + printer_name + "': " + e.what());
    throw ThermalPrintError(std::string("Print failed: ") + e.what());
  } catch (const std::exception& e) {
    throw ThermalPrintError(std::string("Print failed: ") + e.what());
  }
}

void print_to_network(const std::string& host, int port, const std::string& bytes) {
  const std::string error = tcp_send(host, port, bytes, NETWORK_TIMEOUT_MS);
  // tcp_send reports through its return value, where an empty text means success.
  if (!error.empty()) {
    throw ThermalPrintError("Cannot reach printer at " + host + ":" + std::to_string(port) +
                            " \u2014 " + error);
  }
}

// Turns the two hex texts into numbers and passes them to the numeric overload. Each id is checked
// separately so that the message names the one that is wrong.
void print_to_usb(const std::string& vendor_id, const std::string& product_id,
                  const std::string& bytes) {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  if (!_hex_id(vendor_id, vendor))
    throw ThermalPrintError("USB print failed: vendor id '" + _trim(vendor_id) +
                            "' is not a hexadecimal USB id");
  if (!_hex_id(product_id, product))
    throw ThermalPrintError("USB print failed: product id '" + _trim(product_id) +
                            "' is not a hexadecimal USB id");
  print_to_usb(vendor, product, bytes);
}

void print_to_usb(std::uint16_t vendor_id, std::uint16_t product_id, const std::string& bytes) {
  const auto port = installed_usb_port();
  if (!port) throw ThermalPrintError("USB print failed: the USB printer driver is not installed.");
  try {
    port->write(vendor_id, product_id, bytes);
  } catch (const std::exception& e) {
    throw ThermalPrintError(std::string("USB print failed: ") + e.what());
  }
}

void print_to_file(const std::string& path, const std::string& bytes) {
  // Opened in binary mode so that no byte of the printer commands is translated. An existing
  // regular file is emptied, so each job replaces the one before.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw ThermalPrintError("Cannot write to " + path + ": " + std::strerror(errno));
  const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  int err = written == bytes.size() ? 0 : errno;
  // Written bytes may still sit in the buffer, so errors can first show at flush or close. The
  // earliest error code is kept, and the file is closed in every case.
  if (std::fflush(f) != 0 && err == 0) err = errno;
  if (std::fclose(f) != 0 && err == 0) err = errno;
  if (err != 0 || written != bytes.size()) {
    // A short write may leave no error code, and EIO then stands in for it.
    throw ThermalPrintError("Cannot write to " + path + ": " + std::strerror(err != 0 ? err : EIO));
  }
}

// Gives an empty name when there is no spooler or it throws, so asking for the default never
// raises an error of its own.
std::string default_windows_printer() {
  try {
    const auto spooler = installed_spooler();
    return spooler ? spooler->default_printer() : std::string();
  } catch (...) {
    return {};
  }
}

// As with the default printer, a missing or failing spooler looks the same as having no printers.
std::vector<std::string> list_windows_printers() {
  try {
    const auto spooler = installed_spooler();
    return spooler ? spooler->printers() : std::vector<std::string>();
  } catch (...) {
    return {};
  }
}

}  // namespace kova
