// The scan box text, as typed or sent by a barcode scanner or a scale label.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)kova::read_scan_box(text);
  (void)kova::parse_scan(text);
  (void)kova::parse_return_scan(text);
  (void)kova::parse_recent_line_command(text);
  return 0;
}
