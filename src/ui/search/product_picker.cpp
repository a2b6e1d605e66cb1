/*
 * Builds the column list and the look for one screen and passes both to the shared picker, which
 * does the searching and listing. Both helpers run in the constructor's initialiser list, so the
 * choice of screen is settled before the base class exists and isn't kept afterwards. A column
 * pairs its header with the function that reads its cell, so adding or dropping one can't shift
 * the headers against the cells.
 */
#include "ui/search/product_picker.h"

#include "core/cache_values.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

namespace cv = cache_values;

SearchCell text_of(const Json& row, const char* key) {
  return {to_qt(cv::to_text(cv::member(row, key)))};
}

// The returned function keeps the pointer, not a copy of the key, so the key must outlive the
// picker; pass string literals.
std::function<SearchCell(const Json&)> money_of(const char* key) {
  return [key](const Json& row) -> SearchCell {
    return {SearchDialog::money(cv::member(row, key)), true};
  };
}

std::vector<PickerColumn> columns_for(PickerScreen screen, ProductColumns extra) {
  const auto code = [](const Json& row) { return text_of(row, "code"); };
  const auto name = [](const Json& row) { return text_of(row, "name"); };
  if (screen == PickerScreen::restaurant) return {{"Code", code}, {"Product Name", name}};
  std::vector<PickerColumn> columns = {
      {"Code", code}, {"Product", name}, {"Rate", money_of("price")}};
  // Optional columns go in before Pack, so with stock alone the order is Code, Product, Rate,
  // Stock, Pack, Disc %.
  if (extra.purchase) columns.push_back({"Purchase", money_of("purchase_price")});
  if (extra.stock) columns.push_back({"Stock", money_of("present_stock")});
  columns.push_back({"Pack", [](const Json& row) -> SearchCell {
                       // A row whose pack size comes out as empty text shows 1, not a blank cell.
                       const std::string pack = cv::to_text(cv::member(row, "p_per_pack"));
                       return {pack.empty() ? QString("1") : to_qt(pack), true};
                     }});
  columns.push_back({"Disc %", money_of("disc")});
  return columns;
}

PickerLook look_for(PickerScreen screen) {
  PickerLook look;
  if (screen == PickerScreen::sale) {
    look.stretch_column = 1;
    look.title = "Find product";
    look.placeholder = QString::fromUtf8("Product name or code \xE2\x80\x94 type a few words");
    look.size = {1000, 560};
    return look;
  }
  // This replaces the whole look, so the restaurant's own settings have to follow it.
  look = restaurant_look("Product Search", "Search by product name or code...", {680, 520});
  look.stretch_column = 1;
  look.first_column_width = 150;
  look.behaviour.search_on_open = true;
  look.behaviour.enter_searches_again = true;
  look.dialog_name = "restaurantProductSearchDialog";
  look.search_name = "restaurantProductSearch";
  look.results_name = "restaurantProductResults";
  look.status_name = "restaurantProductStatus";
  look.first_status = "Type product name or code";
  look.results_focus = false;
  look.alternate_rows = true;
  look.search_min_height = 36;
  return look;
}

}  // namespace

ProductPicker::ProductPicker(TaskRunner& runner, SearchSource source, PickerScreen screen,
                             ProductColumns columns, QWidget* parent, const QString& initial)
    : Picker(runner, std::move(source), columns_for(screen, columns), look_for(screen), parent,
             initial) {}

}  // namespace kova
