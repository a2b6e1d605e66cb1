/*
 * Builds the restaurant screen's style sheet by filling named slots in one fixed Qt style
 * template. Font sizes and control heights are scaled first, then listed in a table beside the
 * theme's colours, and a last loop writes each value over its slot. No state is kept between
 * calls, so a changed scale needs a fresh call and the result set on the widget again. Rules with
 * a # match a widget by its object name, so renaming a widget drops its look without any error.
 */
#include "restaurant/restaurant_style.h"

#include <algorithm>

#include "restaurant/ui_metrics.h"
#include "ui/theme.h"

namespace kova::restaurant {

// Colours, borders and corner radii stay the same at every scale; just the lengths passed through
// px follow it. The caller owns the returned text and has to apply it itself.
QString restaurant_stylesheet(double scale) {
  auto px = [scale](double v) { return scaled_px(v, scale); };
  // The lower limits keep text readable on a small screen: if the scaled size came out as 9, base
  // would still be 11. Between the limits and larger sizes the scaled value is used as it is.
  const int base = std::max(11, px(13));
  const int small = std::max(11, px(12));
  const int medium = std::max(12, px(14));
  // The limits rise with the role of the text, so when all the scaled sizes fall below them the
  // result is still 11, 11, 12 and 16 and titles stay larger than body text. This largest size is
  // used for the net total.
  const int large = std::max(16, px(21));
  // A slot is a capital name held tightly in braces, while a rule's own braces are followed by a
  // space, so the two do not get mixed up. Rule order matters where selectors weigh the same: a
  // table card that is both occupied and selected takes the selected colours because that rule
  // comes later. The paid button keeps its own min-height over the general action height because
  // an object name outweighs a property match.
  QString s = R"(
* { font-family: {FONT}; font-size: {BASE}px; }
QWidget#restaurantRoot { background: {BG}; }
QLineEdit, QComboBox { min-height: {INPUT}px; padding: 1px 6px; }
QPushButton { min-height: {INPUT}px; padding: 2px {PAD}px; }
QLineEdit[readOnly="true"] { background: {SURFACE_ALT}; }
QFrame#restaurantModeBar, QFrame#restaurantModeContextBar, QFrame#restaurantSidePanel, QFrame#restaurantRightPanel,
QFrame#restaurantTotals, QFrame#restaurantNetBox { background: {SURFACE}; border: 1px solid {BORDER};
  border-radius: {RADIUS}px; }
QFrame#restaurantTotals QLabel, QFrame#restaurantNetBox QLabel, QFrame#restaurantModeBar QLabel,
QFrame#restaurantModeContextBar QLabel, QFrame#restaurantSidePanel QLabel { border: none; background: transparent; }
QWidget#restaurantCenterPanel { background: transparent; }
QPushButton#restaurantModeButton { background: {SURFACE}; border: 1px solid {BORDER_STRONG}; min-width: {MODEW}px;
  font-weight: 600; }
QPushButton#restaurantModeButton:hover { background: {ACCENT_SOFT}; }
QPushButton#restaurantModeButton:checked { background: {ACCENT}; border-color: {ACCENT}; color: #FFFFFF; }
QPushButton#restaurantOfflineBillsButton { background: {WARNING_SOFT}; color: {WARNING}; border: 1px solid #F2C38B;
  font-weight: 600; }
QLabel#restaurantOfflineSync { color: {WARNING}; font-size: {SMALL}px; font-weight: 600; }
QLabel#restaurantSectionTitle { font-size: {MEDIUM}px; font-weight: 700; }
QListWidget#restaurantCategories { border: none; background: transparent; outline: none; }
QListWidget#restaurantCategories::item { min-height: {CAT}px; border: 1px solid {BORDER}; border-radius: 6px;
  margin: 2px 0; padding: 0 8px; background: {SURFACE}; color: {TEXT}; }
QListWidget#restaurantCategories::item:selected { background: {ACCENT}; border-color: {ACCENT}; color: #FFFFFF; }
QScrollArea#restaurantProductScroll { border: none; background: transparent; }
QScrollArea#restaurantProductScroll > QWidget > QWidget { background: transparent; }
QPushButton#restaurantProductCard { background: {SURFACE}; border: 1px solid {BORDER}; border-radius: 8px;
  text-align: left; padding: 4px 8px; min-height: {CARD}px; }
QPushButton#restaurantProductCard:hover { background: {ACCENT_SOFT}; border-color: {ACCENT}; }
QLabel#restaurantProductName { font-weight: 600; background: transparent; }
QLabel#restaurantProductPrice { color: {ACCENT}; font-weight: 700; font-size: {SMALL}px; background: transparent; }
QTableWidget#restaurantCart { border: 1px solid {BORDER}; gridline-color: transparent; }
QTableWidget#restaurantCart::item { border: none; border-bottom: 1px solid {BORDER}; padding: 0 6px; }
QTableWidget#restaurantCart::item:selected { background: {ACCENT_SOFT}; color: {TEXT}; font-size: {BASE}px; }
QLineEdit#restaurantCartQtyEdit { min-height: 0; padding: 0 2px; }
QPushButton#restaurantQtyMinus, QPushButton#restaurantRemoveButton { background: {DANGER_SOFT}; color: {DANGER};
  border: 1px solid #F5C2BD; padding: 0; min-height: {QTY}px; font-weight: 700; }
QPushButton#restaurantQtyPlus { background: {SUCCESS_SOFT}; color: {SUCCESS}; border: 1px solid #B7E0C2; padding: 0;
  min-height: {QTY}px; font-weight: 700; }
QPushButton#restaurantTableCard { background: {SURFACE}; border: 1px solid {BORDER_STRONG}; border-radius: 6px;
  min-height: {TABLE}px; padding: 0 4px; font-weight: 600; font-size: {SMALL}px; }
QPushButton#restaurantTableCard[occupied="true"] { background: {DANGER_SOFT}; color: {DANGER}; border-color: #F5C2BD; }
QPushButton#restaurantTableCard[selected="true"] { background: {ACCENT}; color: #FFFFFF; border-color: {ACCENT}; }
QLabel#restaurantEmptyText { color: {TEXT}; }
QScrollArea#restaurantTablesScroll { border: none; background: transparent; }
QScrollArea#restaurantTablesScroll > QWidget > QWidget { background: transparent; }
QLabel#restaurantAdjustmentLabel, QLabel#restaurantSubtotalTitle { font-size: {SMALL}px; font-weight: 600; }
QLabel#restaurantSubtotalValue { font-weight: 700; }
QLabel#restaurantNetTitle { font-size: {MEDIUM}px; font-weight: 700; }
QLabel#restaurantNetTotal { font-size: {LARGE}px; font-weight: 700; color: {DANGER}; }
QPushButton[restaurantAction="true"] { font-size: {SMALL}px; font-weight: 600; min-height: {ACTION}px; }
QPushButton#restaurantPaidButton { background: {ACCENT}; border-color: {ACCENT}; color: #FFFFFF; min-height: {PAID}px; }
QPushButton#restaurantPaidButton:hover { background: {ACCENT_HOVER}; }
QTableWidget#restaurantPendingTable { border: none; background: transparent; outline: none; }
QTableWidget#restaurantPendingTable::item { background: #FFFFFF; border: 1px solid #D7E1ED; border-radius: 4px;
  color: #172033; font-weight: 600; margin: 2px; }
QTableWidget#restaurantPendingTable::item:selected { background: #EAF3FF; color: #0757A6; border-color: #9BC2EE;
  font-size: {BASE}px; }
)";
  // Each slot in the template needs an entry here, or its name stays in the sheet as plain text.
  // The closing brace is part of the key, so {ACCENT} cannot match inside {ACCENT_SOFT} and the
  // entries may stand in any order. Qt's min-height leaves out the border, hence the subtractions:
  // if px(30) is 30, a table card gets 28, and its 1px border above and below brings it back to
  // 30. The quantity buttons work the same way from px(26).
  const std::pair<const char*, QString> values[] = {{"{BG}", theme::BG},
                                                    {"{SURFACE_ALT}", theme::SURFACE_ALT},
                                                    {"{SURFACE}", theme::SURFACE},
                                                    {"{BORDER_STRONG}", theme::BORDER_STRONG},
                                                    {"{BORDER}", theme::BORDER},
                                                    {"{TEXT}", theme::TEXT},
                                                    {"{ACCENT_SOFT}", theme::ACCENT_SOFT},
                                                    {"{ACCENT_HOVER}", theme::ACCENT_HOVER},
                                                    {"{ACCENT}", theme::ACCENT},
                                                    {"{SUCCESS_SOFT}", theme::SUCCESS_SOFT},
                                                    {"{SUCCESS}", theme::SUCCESS},
                                                    {"{WARNING_SOFT}", theme::WARNING_SOFT},
                                                    {"{WARNING}", theme::WARNING},
                                                    {"{DANGER_SOFT}", theme::DANGER_SOFT},
                                                    {"{DANGER}", theme::DANGER},
                                                    {"{FONT}", theme::FONT_STACK},
                                                    {"{RADIUS}", QString::number(theme::RADIUS_PX)},
                                                    {"{BASE}", QString::number(base)},
                                                    {"{SMALL}", QString::number(small)},
                                                    {"{MEDIUM}", QString::number(medium)},
                                                    {"{LARGE}", QString::number(large)},
                                                    {"{INPUT}", QString::number(px(20))},
                                                    {"{CAT}", QString::number(px(28))},
                                                    {"{MODEW}", QString::number(px(96))},
                                                    {"{PAD}", QString::number(px(12))},
                                                    {"{TABLE}", QString::number(px(30) - 2)},
                                                    {"{QTY}", QString::number(px(26) - 2)},
                                                    {"{ACTION}", QString::number(px(30) - 2)},
                                                    {"{CARD}", QString::number(px(54) - 2)},
                                                    {"{PAID}", QString::number(px(38) - 10)}};
  // Each pass replaces all occurrences of one key in place, so a slot such as {BORDER} may be used
  // in many rules. Later passes also scan text put in by earlier ones, so a theme value must not
  // itself contain a slot name.
  for (const auto& [key, value] : values) s.replace(key, value);
  return s;
}

}  // namespace kova::restaurant
