#pragma once
// Finds an account customer by name or mobile, on either screen, through the search it is
// given: the sale screen lists balance, mobile, type and address; the restaurant names only.
#include "ui/search/picker.h"

namespace kova {

class CustomerPicker : public Picker {
  Q_OBJECT
 public:
  CustomerPicker(TaskRunner& runner, SearchSource source, PickerScreen screen,
                 QWidget* parent = nullptr, const QString& initial = {});
};

}  // namespace kova
