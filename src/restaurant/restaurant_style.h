#pragma once
// The restaurant screen's one style sheet, built from the theme's palette and sized for
// the screen's scale factor.
#include <QString>

namespace kova::restaurant {

QString restaurant_stylesheet(double scale);

}  // namespace kova::restaurant
