/*
 * Derives a clamped scale, then the side panels, the centre and the column counts, in that order
 * because each step uses the ones before it.
 */
#include "restaurant/ui_metrics.h"

#include <algorithm>

#include "rules/num.h"

namespace kova::restaurant {

int scaled_px(double value, double scale) {
  // The minimum of 1 also lets compute_metrics divide by px() results.
  return static_cast<int>(std::max<long long>(1, round_to_int(value * scale)));
}

int UiMetrics::px(double value) const { return scaled_px(value, scale); }

UiMetrics compute_metrics(int available_width, int available_height) {
  UiMetrics m;
  m.width = available_width > 0 ? available_width : REF_WIDTH;
  m.height = available_height > 0 ? available_height : REF_HEIGHT;
  double scale = std::min(static_cast<double>(m.width) / REF_WIDTH,
                          static_cast<double>(m.height) / REF_HEIGHT);
  scale = std::min(1.15, std::max(0.9, scale));
  m.scale = round_to(scale, 2);
  // At 1366 × 720 the scale is 1.0, left 177, right 368 and centre 1366 - 177 - 368 - 44 = 777,
  // giving 3 product columns and 4 table columns.
  m.left = static_cast<int>(std::min(240.0, std::max(140.0, m.width * 0.13)));
  m.right = static_cast<int>(std::min(440.0, std::max(290.0, m.width * 0.27)));
  m.centre = m.width - m.left - m.right - m.px(44);
  m.narrow = m.centre < m.px(600);
  m.product_columns = std::min(5, std::max(1, m.centre / m.px(220)));
  m.table_columns = std::min(6, std::max(3, (m.right - m.px(28)) / m.px(78)));
  return m;
}

}  // namespace kova::restaurant
