#pragma once
// The drawn receipt as a PNG file, for support tools and previews: what a till with a
// driver-printed receipt would put on paper.
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

// Print-head width in pixels for a receipt width in characters: 48 (80 mm) gives 576,
// 32 (58 mm) gives 384; drawn at 203 dpi.
int drawn_width_px(int width_chars);

// Renders and writes `file`; throws ThermalPrintError "Could not write {}: {}" when the
// picture cannot be saved. `logo_path` absent or empty means the default logo.
void render_receipt_png(const std::string& file, const Json& payload, const Json& session,
                        const Json& settings, const Json& shop,
                        const std::optional<std::string>& logo_path, int width_chars = 48);

}  // namespace kova
