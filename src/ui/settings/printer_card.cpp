/*
 * Edits where receipts are printed: the printer type, its address and the paper width. The type
 * and paper boxes keep the value to be stored as item data, apart from the label the user sees. A
 * change of type refills the address suggestions from printer_choices() but keeps the text in the
 * field, and the "Print directly" box decides whether the other fields can be used. The dialog
 * wires the test button and fills the result label.
 */
#include "ui/settings/printer_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "printing/printer_transport.h"
#include "printing/usb_port.h"
#include "ui/qt_text.h"

namespace kova {

std::vector<std::string> printer_choices(const std::string& type) {
  if (type == "windows") return list_windows_printers();
  if (type == "usb") {
    // There may be no USB port object, and asking it may throw. Both count as no printers found,
    // so the card still opens and an address can be typed by hand.
    try {
      const auto port = installed_usb_port();
      return port ? port->connected_printers() : std::vector<std::string>();
    } catch (...) {
      return {};
    }
  }
  return {};
}

PrinterCard::PrinterCard(QWidget* parent) : SettingsCard("Thermal printer", parent) {
  _use_thermal = new QCheckBox("Print directly to thermal printer", this);
  _use_thermal->setObjectName("useThermal");
  _use_thermal->setToolTip(
      QString::fromUtf8("When on, receipts go straight to the printer — no browser, no dialog. "
                        "When off, the server's HTML "
                        "template opens in the browser instead."));
  form()->addRow("", _use_thermal);
  _type = new QComboBox(this);
  _type->setObjectName("printerType");
  // The second argument is what store() saves and load() looks up with findData(); changing it
  // would orphan settings already saved.
  _type->addItem("Windows printer name", "windows");
  _type->addItem("Network (IP:port)", "network");
  _type->addItem("USB (vendor:product)", "usb");
  form()->addRow("Printer type", _type);
  _address = new QComboBox(this);
  _address->setObjectName("printerAddress");
  _address->setEditable(true);
  // The list holds only printers found on the system; Enter must not add typed text to it.
  _address->setInsertPolicy(QComboBox::NoInsert);
  _address->lineEdit()->setPlaceholderText("Printer name, or 192.168.1.100:9100, or 04b8:0202");
  form()->addRow("Printer address", _address);
  _paper = new QComboBox(this);
  _paper->setObjectName("paperWidth");
  _paper->addItem("80mm", 80);
  _paper->addItem("58mm", 58);
  _test = new QPushButton("Test print", this);
  _test->setObjectName("testPrint");
  _test->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(_paper);
  row->addStretch(1);
  row->addWidget(_test);
  form()->addRow("Paper width", row);
  _result = new QLabel(this);
  _result->setObjectName("printResult");
  _result->setWordWrap(true);
  // Wraps within the card's width instead of widening the page.
  _result->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _result->setVisible(false);
  form()->addRow("", _result);
  connect(_use_thermal, &QCheckBox::toggled, this, [this] { _update_enabling(); });
  // Connected after the types are added, so filling the box doesn't start a printer search.
  // qOverload names the int version of the signal, since Qt 5 also has one taking a QString.
  connect(_type, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this] { _offer_addresses(); });
  // toggled fires only on a change, so the starting state has to be applied by hand.
  _update_enabling();
}

void PrinterCard::load(const SettingsFormValues& v) {
  _use_thermal->setChecked(v.use_thermal);
  const int type = _type->findData(to_qt(v.printer_type));
  // findData() gives -1 for an unknown type; the first entry, "windows", is used then.
  _type->setCurrentIndex(type < 0 ? 0 : type);
  // Called directly because setCurrentIndex() signals nothing when the index stays the same, as
  // when "windows" is loaded into a new card. The saved address is set after it, since the refill
  // puts back whatever text was there before.
  _offer_addresses();
  _address->setEditText(to_qt(v.printer_address));
  const int paper = _paper->findData(v.paper_width);
  _paper->setCurrentIndex(paper < 0 ? 0 : paper);
  _update_enabling();
}

void PrinterCard::store(SettingsFormValues& v) const {
  v.use_thermal = _use_thermal->isChecked();
  // With nothing selected there is no item data, so the default type is stored; the paper width
  // falls back to 80 in the same way.
  v.printer_type = _type->currentIndex() < 0 ? "windows" : to_std(_type->currentData().toString());
  v.printer_address = to_std(_address->currentText().trimmed());
  v.paper_width = _paper->currentIndex() < 0 ? 80 : _paper->currentData().toInt();
}

void PrinterCard::_update_enabling() {
  // The printer flag depends on the last argument alone, so the three for the other card's fields
  // can be false.
  const bool on = form_enabling(false, false, false, _use_thermal->isChecked()).printer;
  for (QWidget* w : std::initializer_list<QWidget*>{_type, _address, _paper, _test})
    w->setEnabled(on);
}

void PrinterCard::_offer_addresses() {
  // clear() empties the edit field too, and the first name added would take its place, so the text
  // is put aside and set again last.
  const QString typed = _address->currentText();
  _address->clear();
  for (const auto& name : printer_choices(to_std(_type->currentData().toString())))
    _address->addItem(to_qt(name));
  _address->setEditText(typed);
}

}  // namespace kova
