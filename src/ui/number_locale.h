#pragma once
// Number boxes show and read figures as the rest of the till writes them (rules/number_format):
// comma thousands and a point before the decimals, whatever the machine's language settings.
class QAbstractSpinBox;

namespace kova {

void use_till_numbers(QAbstractSpinBox* box);

}  // namespace kova
