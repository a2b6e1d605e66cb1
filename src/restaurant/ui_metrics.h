#pragma once
// How the restaurant screen fits a screen from a small laptop to a large monitor: one
// scale factor and the panel widths and column counts that follow from the space.
#include <tuple>

namespace kova::restaurant {

inline constexpr int REF_WIDTH = 1366;
inline constexpr int REF_HEIGHT = 720;

struct UiMetrics {
  double scale = 1.0;
  int width = REF_WIDTH;
  int height = REF_HEIGHT;
  int left = 0;
  int right = 0;
  int centre = 0;
  int product_columns = 1;
  int table_columns = 3;
  bool narrow = false;

  // A scaled pixel value: at least 1, rounded half to even.
  int px(double value) const;
  auto key() const {
    return std::make_tuple(scale, left, right, product_columns, table_columns, narrow);
  }
  bool same_key(const UiMetrics& other) const { return key() == other.key(); }
};

// From the available width and height (the screen's usable area less 32 px, or the
// window's size when it is smaller).
UiMetrics compute_metrics(int available_width, int available_height);
// Scale for an arbitrary factor (for scaled pixel values outside the metrics).
int scaled_px(double value, double scale);

}  // namespace kova::restaurant
