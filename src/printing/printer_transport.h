#pragma once
// Getting receipt bytes to a receipt printer: by spooler printer name ("windows"), TCP
// ("network", host:port), USB ids ("usb", vendor:product in hex) or a file ("file").
// Each call opens, writes and closes its own handle; failures throw ThermalPrintError.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printing/thermal_print_error.h"
#include "rules/json.h"

namespace kova {

inline constexpr int NETWORK_TIMEOUT_MS = 5000;
inline constexpr const char* DEFAULT_FILE_PRINTER = "receipt_debug.bin";
inline constexpr const char* RECEIPT_DOCUMENT_NAME = "KOVA Receipt";

void send_to_printer(const std::string& bytes, const std::string& type = "windows",
                     const std::string& address = "");

// Prints a sale receipt: drawn through the printer driver for "windows", else the
// character-grid ESC/POS receipt of `width` characters. Returns true.
bool print_receipt(const Json& payload, const Json& session, const Json& settings,
                   const std::string& type = "windows", const std::string& address = "",
                   int width = 48, const Json& shop = nullptr,
                   const std::optional<std::string>& logo_path = std::nullopt);

void print_to_windows(const std::string& printer_name, const std::string& bytes);
void print_to_network(const std::string& host, int port, const std::string& bytes);
void print_to_usb(const std::string& vendor_id, const std::string& product_id,
                  const std::string& bytes);
void print_to_usb(std::uint16_t vendor_id, std::uint16_t product_id, const std::string& bytes);
void print_to_file(const std::string& path, const std::string& bytes);

std::string default_windows_printer();
std::vector<std::string> list_windows_printers();

// The printer type as compared: trimmed, lower-cased, empty meaning "windows".
std::string normalize_printer_type(const std::string& type);

}  // namespace kova
