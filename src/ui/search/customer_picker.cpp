/*
 * Sets up the general Picker for choosing a customer. The screen value selects a list of columns
 * and a look, and the constructor hands both to the base class together with the search source.
 * The column functions run later, once for each row shown, and read their values out of the row's
 * JSON.
 */
#include "ui/search/customer_picker.h"

#include "core/cache_values.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

namespace cv = cache_values;

// The selectors match the object names that look_for assigns below. A name changed in only one of
// the two places loses its styling without any error.
const char* const RESTAURANT_STYLE = R"(
QDialog#restaurantCustomerPicker { background: #F7F9FC; }
QLineEdit#restaurantCustomerSearch {
  min-height: 34px; padding: 4px 9px; background: #FFFFFF; border: 1px solid #BFCBDA;
  border-radius: 6px; font-family: "Segoe UI"; font-size: 13px; }
QLineEdit#restaurantCustomerSearch:focus { border: 1px solid #2563EB; }
QTableWidget#restaurantCustomerList {
  background: #FFFFFF; border: 1px solid #D6DFEA; border-radius: 6px;
  font-family: "Segoe UI"; font-size: 13px; }
QTableWidget#restaurantCustomerList::item {
  min-height: 31px; padding: 4px 9px; border-bottom: 1px solid #EEF2F7; }
QTableWidget#restaurantCustomerList::item:selected { background: #2563EB; color: #FFFFFF; }
QLabel#restaurantCustomerStatus { color: #667085; font-size: 12px; }
)";

// The key is captured as a pointer and not copied, so it must outlive the returned function; the
// string literals passed below do.
std::function<SearchCell(const Json&)> text_of(const char* key) {
  return
      [key](const Json& row) -> SearchCell { return {to_qt(cv::to_text(cv::member(row, key)))}; };
}

std::vector<PickerColumn> columns_for(PickerScreen screen) {
  // The restaurant's single column has its header hidden by look_for, which leaves a plain list of
  // trimmed names.
  if (screen == PickerScreen::restaurant)
    return {{"Name", [](const Json& row) -> SearchCell {
               return {to_qt(cv::trim(cv::to_text(cv::member(row, "name"))))};
             }}};
  return {{"Name", text_of("name")},
          {"Balance",
           [](const Json& row) -> SearchCell {
             return {SearchDialog::money(cv::member(row, "balance")), true};
           }},
          {"Mobile", text_of("mobile")},
          {"Type", text_of("type_c")},
          {"Address", text_of("address")}};
}

PickerLook look_for(PickerScreen screen) {
  PickerLook look;
  // The sale screen keeps the PickerLook defaults apart from its two texts, and any other value
  // gets the restaurant look. columns_for tests the other way round, so a new screen value needs a
  // decision in both functions.
  if (screen == PickerScreen::sale) {
    look.title = "Find customer";
    look.placeholder = "Customer name or mobile";
    return look;
  }
  // This replaces the whole look, so the fields below must be set after it.
  look = restaurant_look("Select Credit Customer", "Type customer name...", {520, 390});
  look.behaviour.count_text = "%1 customer(s)";
  look.dialog_name = "restaurantCustomerPicker";
  look.search_name = "restaurantCustomerSearch";
  look.results_name = "restaurantCustomerList";
  look.status_name = "restaurantCustomerStatus";
  look.style_sheet = RESTAURANT_STYLE;
  look.header_shown = false;
  return look;
}

}  // namespace

CustomerPicker::CustomerPicker(TaskRunner& runner, SearchSource source, PickerScreen screen,
                               QWidget* parent, const QString& initial)
    : Picker(runner, std::move(source), columns_for(screen), look_for(screen), parent, initial) {}

}  // namespace kova
