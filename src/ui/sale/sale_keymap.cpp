/*
 * Holds the sale screen's keys as one fixed table and writes the legend text from it.
 * sale_key_legend walks the table in order and folds rows that share an action into one entry, so
 * the order of the rows decides both the order of the legend and the order of keys within an
 * entry.
 */
#include "ui/sale/sale_keymap.h"

#include <QStringList>

namespace kova {

const std::vector<SaleKey>& sale_keys() {
  using S = SaleKey::Scope;
  // Built on the first call and shared by later ones, so references into it stay valid. Among rows
  // with the same action, the first sets the place and the words in the legend; the words of the
  // others are not read.
  static const std::vector<SaleKey> keys = {
      {"End", SaleAction::checkout, S::application, "Checkout"},
      {"Ctrl+S", SaleAction::checkout, S::window, "Checkout"},
      {"Ctrl+P", SaleAction::checkout, S::window, "Checkout"},
      {"Ctrl+D", SaleAction::remove_newest, S::entry_boxes, "Remove latest"},
      {"Del", SaleAction::remove_line, S::grid, "Remove line"},
      {"*Qty / +Qty / -Qty / =Price", SaleAction::scan_commands, S::typed, ""},
      {"F2", SaleAction::customer, S::window, "Customer"},
      {"F3", SaleAction::product, S::window, "Product"},
      {"F5", SaleAction::return_source, S::window, "Return from invoice"},
      {"F6", SaleAction::open_saved, S::window, "Open"},
      {"F8", SaleAction::split, S::window, "Split"},
      {"Ctrl+N", SaleAction::new_invoice, S::window, "New"},
      {"Alt+T", SaleAction::park, S::window, "Park"},
      {"Alt+L", SaleAction::parked, S::window, "Parked"},
      {"Ctrl+L", SaleAction::reprint_last, S::window, "Reprint last"},
      {"F9", SaleAction::drawer, S::window, "Drawer"},
      {"F10", SaleAction::cash_up, S::window, "Cash-up"},
      {"Ctrl+Q", SaleAction::queue, S::window, "Queue"},
      {"Ctrl+Shift+O", SaleAction::offline_mode, S::window, "Offline mode"},
      {"Ctrl+Shift+H", SaleAction::sales_in_flight, S::window, "Sales being saved"},
      {"F12", SaleAction::sync, S::window, "Sync"},
      {"Ctrl+Shift+Q", SaleAction::sign_out, S::window, "Sign out"},
      {"Esc", SaleAction::barcode, S::window, "Barcode"},
  };
  return keys;
}

QString sale_key_legend() {
  QStringList parts;
  const auto& keys = sale_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // An action met in an earlier row has already been written with all its keys. Row 1, Ctrl+S,
    // finds checkout in row 0 and is skipped.
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || keys[j].action == keys[i].action;
    if (seen) continue;
    QStringList same{QString::fromUtf8(keys[i].keys)};
    for (std::size_t j = i + 1; j < keys.size(); ++j)
      if (keys[j].action == keys[i].action) same << QString::fromUtf8(keys[j].keys);
    // With no words the entry is the keys alone, as for the typed scan commands.
    const QString words = QString::fromUtf8(keys[i].legend);
    // A wrapped legend breaks between its entries, never inside one.
    QString part = words.isEmpty() ? same.join(" / ") : same.join(" / ") + " " + words;
    // Replaces the spaces in place, including those inside words such as "Remove latest". The
    // plain spaces joined in below are then the places where a line may break.
    parts << part.replace(' ', QChar(0x00A0));
  }
  return parts.join("   ");
}

}  // namespace kova
