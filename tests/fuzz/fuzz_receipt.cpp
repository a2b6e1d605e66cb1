// A sale payload (as queued, restored or sent back by the server) into the ESC/POS receipt
// builder and the drawn receipt's layout. The input is JSON: either the payload itself or
// {"payload": ..., "session": ..., "settings": ..., "shop": ...}.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printing/drawn_receipt.h"
#include "printing/receipt_builder.h"
#include "printing/recording_canvas.h"

namespace {

const kova::Json& member(const kova::Json& map, const char* name) {
  static const kova::Json none;
  if (!map.is_object()) return none;
  const auto it = map.find(name);
  return it == map.end() ? none : *it;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);  // fonts for measuring the drawn receipt
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kova::Json input = kova::Json::parse(data, data + size, nullptr, false);
  if (input.is_discarded()) return 0;
  const bool wrapped = input.is_object() && input.contains("payload");
  const kova::Json& payload = wrapped ? member(input, "payload") : input;
  const kova::Json& session = member(input, "session");
  const kova::Json& settings = member(input, "settings");
  const kova::Json& shop = member(input, "shop");
  for (int width : {32, 48}) {
    (void)kova::build_receipt(payload, session, settings, width, std::string(), shop);
  }
  kova::RecordingCanvas canvas(576, 203);
  (void)kova::render_receipt(canvas, payload, session, settings, shop, std::string());
  return 0;
}
