#pragma once
// Loads a logo picture with its transparency laid over white, as opaque RGB.
#include <QImage>
#include <string>

namespace kova {

// A null image when the file cannot be read as a picture.
QImage load_logo_over_white(const std::string& path);

}  // namespace kova
