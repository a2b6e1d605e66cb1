/*
 * Lays out the scan, name search, quantity and price inputs in one row, and resets the last three
 * together.
 */
#include "ui/sale/entry_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>

namespace kova {
namespace {

// Creates a named input whose placeholder is drawn in black instead of the style's usual paler
// shade. The palette is copied, changed and set back, as a widget's own palette is read-only.
QLineEdit* entry(const char* name, const QString& placeholder, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setPlaceholderText(placeholder);
  QPalette palette = box->palette();
  palette.setColor(QPalette::PlaceholderText, Qt::black);
  box->setPalette(palette);
  return box;
}

}  // namespace

EntryBar::EntryBar(QWidget* parent) : QFrame(parent) {
  setObjectName("entryBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 6, 8, 6);
  row->setSpacing(6);
  scan = entry("scan", QString::fromUtf8("SCAN BARCODE  \xC2\xB7  r prefix = return"), this);
  name_search = entry("nameSearch", QString::fromUtf8("Search product by name\xE2\x80\xA6"), this);
  qty = entry("entryQty", "Qty", this);
  qty->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  qty->setFixedWidth(76);
  price = entry("entryPrice", "Price", this);
  price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  price->setFixedWidth(96);
  // Scan and search share the spare width equally; quantity and price keep their fixed widths.
  row->addWidget(scan, 3);
  row->addWidget(name_search, 3);
  row->addWidget(qty);
  row->addWidget(price);
  // Quantity and price therefore start out disabled.
  clear_manual_entry();
}

// Leaves the scan field untouched. Nothing in this class enables quantity and price again; that is
// up to the code using the bar.
void EntryBar::clear_manual_entry() {
  name_search->clear();
  qty->clear();
  price->clear();
  qty->setEnabled(false);
  price->setEnabled(false);
}

}  // namespace kova
