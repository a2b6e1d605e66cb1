// The server's reply: a status and a body, through the envelope reader. Every failure must
// be one of the client's own errors, never a crash or a stray exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/envelope.h"
#include "api/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int status = 100 + (data[0] << 8 | data[1]) % 500;
  const std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
  try {
    const kova::Json value = kova::unwrap_envelope(status, body);
    (void)value.dump(-1, ' ', false, kova::Json::error_handler_t::replace);
  } catch (const kova::ApiError& e) {
    (void)e.payload().dump(-1, ' ', false, kova::Json::error_handler_t::replace);
    (void)e.code();
  }
  return 0;
}
