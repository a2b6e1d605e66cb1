#pragma once
// Receipt logo conversion: a picture file to an ESC/POS raster image command.
#include <string>

class QImage;

namespace kova {

// Crops the image to the bounding box of its "ink" (pixels whose grey level is below
// `threshold`); unchanged when there is no ink or the box is the whole image.
QImage trim_logo_margins(const QImage& image, int threshold = 245);

// The logo at `path` as a raster image command: over white, greyscale, trimmed, scaled
// down to fit (never up), padded to a multiple of 8 dots, dithered to one bit.
// Empty when the file cannot be read.
std::string image_to_escpos(const std::string& path, int max_width_dots, int max_height_dots);

// A picture already at its printed size as a raster image command: padded on the right
// to a multiple of 8 dots, dithered to one bit (a set bit is a black dot).
std::string grey_to_escpos(const QImage& image);

}  // namespace kova
