#include "ui/number_locale.h"

#include <QAbstractSpinBox>
#include <QLocale>

namespace kova {

void use_till_numbers(QAbstractSpinBox* box) {
  // English grouping and decimal point, with the group separator in the number's text (the
  // C locale leaves it out).
  QLocale numbers(QLocale::English, QLocale::UnitedStates);
  numbers.setNumberOptions(QLocale::DefaultNumberOptions);
  box->setLocale(numbers);
}

}  // namespace kova
