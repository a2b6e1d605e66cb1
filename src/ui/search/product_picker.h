#pragma once
// Finds a product by name or code, on either screen, through the search it is given: the
// sale screen lists rate, pack and discount (purchase price and stock when the shop shows
// them); the restaurant code and name.
#include "ui/search/picker.h"

namespace kova {

// The sale screen's optional columns.
struct ProductColumns {
  bool purchase = false;
  bool stock = false;
};

class ProductPicker : public Picker {
  Q_OBJECT
 public:
  ProductPicker(TaskRunner& runner, SearchSource source, PickerScreen screen,
                ProductColumns columns = {}, QWidget* parent = nullptr,
                const QString& initial = {});
};

}  // namespace kova
