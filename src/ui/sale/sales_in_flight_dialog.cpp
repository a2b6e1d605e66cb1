/*
 * Lists the unsettled sales in a table that is rebuilt whenever the session list signals a change.
 * Each cell carries its sale's id, and the button state and the chosen sale are both worked out
 * from that id, not from the row number. The dialog does not move the sale itself: it puts the id
 * in take_back_id and accepts, and the caller does the rest.
 */
#include "ui/sale/sales_in_flight_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "rules/number_format.h"
#include "ui/qt_text.h"
#include "ui/sale/sale_sessions.h"

namespace kova {

SalesInFlightDialog::SalesInFlightDialog(SaleSessions& sessions, QWidget* parent)
    : QDialog(parent), _sessions(sessions) {
  setObjectName("salesInFlightDialog");
  setWindowTitle("Sales being saved");
  resize(640, 320);
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(
      "Sales checked out whose outcome is not settled yet. A sale that was not saved can be "
      "taken back onto an empty screen.",
      this);
  hint->setWordWrap(true);
  hint->setObjectName("faint");
  _table = new QTableWidget(0, 5, this);
  _table->setObjectName("salesInFlightTable");
  _table->setHorizontalHeaderLabels({"Sale", "Time", "Lines", "Total", "Where it stands"});
  _table->horizontalHeader()->setStretchLastSection(true);
  _table->verticalHeader()->setVisible(false);
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  _table->setSelectionMode(QAbstractItemView::SingleSelection);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* buttons = new QHBoxLayout;
  _take_back = new QPushButton("Take back onto the screen", this);
  _take_back->setObjectName("takeBack");
  auto* close = new QPushButton("Close", this);
  buttons->addWidget(_take_back);
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addWidget(hint);
  layout->addWidget(_table, 1);
  layout->addLayout(buttons);

  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(_take_back, &QPushButton::clicked, this, [this] {
    const int row = _table->currentRow();
    if (row < 0) return;
    take_back_id = _table->item(row, 0)->data(Qt::UserRole).toLongLong();
    accept();
  });
  // Runs on each change of the current cell, including the change to no row (-1). The button is on
  // only while the id is still found and its stage is HELD or WAITING_SERVER.
  connect(_table, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    const SaleSession* s =
        row < 0 ? nullptr : _sessions.find(_table->item(row, 0)->data(Qt::UserRole).toLongLong());
    _take_back->setEnabled(s &&
                           (s->stage == SaleStage::HELD || s->stage == SaleStage::WAITING_SERVER));
  });
  connect(&_sessions, &SaleSessions::changed, this, [this] { _fill(); });
  // The first fill comes after the connections, so that selecting its first row already runs the
  // handler that sets the button.
  _fill();
}

void SalesInFlightDialog::_fill() {
  // The sale is remembered by id because rows shift when an earlier sale leaves the list; 0 stands
  // for no selection.
  const long long current =
      _table->currentRow() >= 0
          ? _table->item(_table->currentRow(), 0)->data(Qt::UserRole).toLongLong()
          : 0;
  // Emptying the table also drops the current cell. Selecting a row again below then counts as a
  // change, so the button is judged afresh even when the same sale has only moved to another
  // stage.
  _table->setRowCount(0);
  int row = 0;
  for (const SaleSession& s : _sessions.sessions()) {
    _table->insertRow(row);
    const QStringList cells = {QString::number(s.id), to_qt(s.started_at), QString::number(s.lines),
                               to_qt(format_grouped(s.grand_total, 0)), to_qt(s.stage_text())};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setData(Qt::UserRole, s.id);
      if (c == 4) item->setToolTip(cells[c]);
      _table->setItem(row, c, item);
    }
    // This has to follow the loop that sets the items, because the handler reads the id from
    // column 0 of the new current row.
    if (s.id == current) _table->setCurrentCell(row, 0);
    ++row;
  }
  if (_table->currentRow() < 0 && row > 0) _table->setCurrentCell(0, 0);
  // A table that was empty from the start sends no cell change, so the button is switched off
  // here.
  if (row == 0) _take_back->setEnabled(false);
}

}  // namespace kova
