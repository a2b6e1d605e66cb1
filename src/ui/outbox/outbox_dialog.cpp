/*
 * Shows the offline invoice queue as a table, with buttons for a single row and for the whole
 * queue. _rows is the snapshot behind the table: reload() takes it from the controller's outbox
 * and draws table row i from _rows[i], and _selected() goes back from the current table row to the
 * same index, so the two must change together. The row buttons hold an invoice's client_txn_id
 * instead of its index, which a reload can shift. _set_busy() is the one place that switches the
 * action buttons, combining the busy state with the user's permissions.
 */
#include "ui/outbox/outbox_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/json_members.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/repository.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"
#include "ui/sale/save_texts.h"

namespace kova {
namespace {

// The order must match the header labels in _build(). COLUMNS comes last so that its value is the
// number of columns, and SYNC and REPRINT have blank headers because they hold buttons.
enum Column { SLIP, TYPE, CUSTOMER, ITEMS, AMOUNT, STATUS, INVOICE, NOTE, SYNC, REPRINT, COLUMNS };

QTableWidgetItem* cell(const QString& text, bool right = false) {
  auto* item = new QTableWidgetItem(text);
  // Leaving out ItemIsEditable keeps the cell read-only, while the row can still be selected.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// The button is made without a parent; setCellWidget() hands it to the table, which deletes it
// when its row is removed.
QPushButton* row_button(const QString& text, const QString& tip) {
  auto* button = new QPushButton(text);
  button->setObjectName("tiny");
  // Narrow side padding: "Reprint" must fit the 84 px column whole.
  button->setStyleSheet("min-height: 18px; padding: 2px 4px;");
  button->setFixedHeight(28);
  button->setToolTip(tip);
  // A click must not take the keyboard focus away from the table.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// A status without wording here is shown as it is stored, so it stays visible to the operator.
QString outbox_status_text(const std::string& status) {
  if (status == "pending") return "Waiting to send";
  if (status == "sent") return "Sent";
  if (status == "unknown") return "Needs checking";
  if (status == "failed") return "Rejected";
  return to_qt(status);
}

QString outbox_status_colour(const std::string& status) {
  if (status == "pending") return "#8a6d1f";
  if (status == "sent") return "#1a5f3f";
  if (status == "unknown") return "#b06a00";
  if (status == "failed") return "#b00020";
  return "#333";
}

OutboxDialog::OutboxDialog(OfflineController& controller, TaskRunner& runner, Repository& repo,
                           Reprint reprint, QWidget* parent)
    : QDialog(parent), _controller(controller), _runner(runner), _reprint(std::move(reprint)) {
  // The permissions are read before _build(), which uses them for the tool tips and for the first
  // _set_busy(). They are not read again while the dialog exists.
  _can_edit = repo.has_feature("edit_sale_bill");
  _can_discard = repo.has_feature("delete_sale_bill");
  _build();
  connect(this, &OutboxDialog::progress_reported, this,
          [this](int current, int total, const QString& message) {
            // A total of 0 means there is only a message, and the bar stays as it was. The maximum
            // is set before the value because QProgressBar ignores a value outside its range: 150
            // of 300 would be dropped while the maximum is still 100.
            if (total != 0) {
              progress->setMaximum(total);
              progress->setValue(current);
              progress->setVisible(true);
            }
            status->setText(message);
          });
  reload();
}

void OutboxDialog::_build() {
  setObjectName("outboxDialog");
  setWindowTitle("Offline invoices");
  resize(1000, 560);
  auto* stack = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  summary = new QLabel(this);
  summary->setObjectName("outboxSummary");
  summary->setStyleSheet("font-size: 14px; font-weight: 600;");
  show_sent = new QCheckBox("Show sent invoices", this);
  show_sent->setToolTip("Off: only the invoices that are not on the server yet.");
  top->addWidget(summary, 1);
  top->addWidget(show_sent);
  stack->addLayout(top);
  in_flight = new QLabel(this);
  in_flight->setObjectName("outboxInFlight");
  in_flight->setWordWrap(true);
  in_flight->setStyleSheet("color: #8a6d1f;");
  in_flight->setVisible(false);
  stack->addWidget(in_flight);

  table = new QTableWidget(0, COLUMNS, this);
  table->setHorizontalHeaderLabels(
      {"Slip", "Type", "Customer", "Items", "Amount", "Status", "Invoice #", "Note", "", ""});
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows of 36 px leave room for the 28 px row buttons.
  table->verticalHeader()->setDefaultSectionSize(36);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QHeaderView* h = table->horizontalHeader();
  for (int c : {SLIP, TYPE, ITEMS, AMOUNT, STATUS, INVOICE})
    h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  // Customer and Note share the width that the other columns leave over.
  h->setSectionResizeMode(CUSTOMER, QHeaderView::Stretch);
  h->setSectionResizeMode(NOTE, QHeaderView::Stretch);
  for (int c : {SYNC, REPRINT}) {
    h->setSectionResizeMode(c, QHeaderView::Fixed);
    table->setColumnWidth(c, 84);
  }
  stack->addWidget(table, 1);

  status = new QLabel(this);
  status->setStyleSheet("color: black;");
  stack->addWidget(status);
  progress = new QProgressBar(this);
  progress->setFixedHeight(6);
  progress->setTextVisible(false);
  progress->setVisible(false);
  stack->addWidget(progress);

  auto* actions = new QHBoxLayout;
  sync_all_button = new QPushButton("Sync all", this);
  sync_all_button->setToolTip(
      "Send every waiting invoice to the server, checking the unresolved ones first. Rejected "
      "invoices are left "
      "for you.");
  check_button = new QPushButton("Check unresolved", this);
  check_button->setToolTip(
      "Ask the server whether the invoices marked 'needs checking' were actually saved.");
  retry_button = new QPushButton("Try again", this);
  edit_button = new QPushButton("Edit", this);
  discard_button = new QPushButton("Discard", this);
  discard_button->setStyleSheet("color: #b00020;");
  close_button = new QPushButton("Close", this);
  if (!_can_edit) edit_button->setToolTip("You do not have permission to edit invoices.");
  if (!_can_discard) discard_button->setToolTip("You do not have permission to discard invoices.");
  for (QPushButton* b :
       {sync_all_button, check_button, retry_button, edit_button, discard_button}) {
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then set
    // off one of these actions.
    b->setAutoDefault(false);
    actions->addWidget(b);
  }
  actions->addStretch(1);
  close_button->setAutoDefault(false);
  actions->addWidget(close_button);
  stack->addLayout(actions);

  connect(show_sent, &QCheckBox::toggled, this, [this] { reload(); });
  connect(sync_all_button, &QPushButton::clicked, this, [this] { sync_all(); });
  connect(check_button, &QPushButton::clicked, this, [this] { check_unresolved(); });
  connect(retry_button, &QPushButton::clicked, this, [this] { try_again(); });
  connect(edit_button, &QPushButton::clicked, this, [this] { edit_selected(); });
  connect(discard_button, &QPushButton::clicked, this, [this] { discard_selected(); });
  connect(close_button, &QPushButton::clicked, this, [this] { accept(); });
  // This comes last because it touches the table, the status line and the action buttons, which
  // must all exist by now.
  _set_busy(false, {});
}

void OutboxDialog::reload() {
  const int remembered = table->currentRow();
  Outbox& outbox = _controller.outbox();
  _rows = show_sent->isChecked() ? outbox.recent(300) : outbox.unsent(1000);
  // Emptying the table first deletes the old cell buttons. _fill_row() only adds a Sync button and
  // never removes one, so without this a row that now holds a sent invoice could keep the button
  // of the row before it.
  table->setRowCount(0);
  table->setRowCount(static_cast<int>(_rows.size()));
  for (int i = 0; i < static_cast<int>(_rows.size()); ++i)
    _fill_row(i, _rows[static_cast<std::size_t>(i)]);

  // The figures come from the outbox and not from _rows, so sent invoices are counted even while
  // they are not listed. A status missing from the map counts as 0.
  const auto counts = outbox.counts();
  auto count = [&counts](const char* key) {
    const auto it = counts.find(key);
    return it == counts.end() ? std::int64_t{0} : it->second;
  };
  summary->setText(to_qt(std::to_string(count("pending")) + " waiting (" +
                         format_total(outbox.pending_total()) + ") \xC2\xB7 " +
                         std::to_string(count("sent")) + " sent \xC2\xB7 " +
                         std::to_string(count("unknown")) + " need checking \xC2\xB7 " +
                         std::to_string(count("failed")) + " rejected"));
  // The selection is kept by position, not by invoice: with row 4 remembered and four rows left,
  // row 3 is selected, and -1 (no selection) becomes row 0. An empty list is skipped because
  // std::clamp needs an upper bound that is not below the lower one.
  if (!_rows.empty())
    table->selectRow(std::clamp(remembered, 0, static_cast<int>(_rows.size()) - 1));
}

void OutboxDialog::set_in_flight(const QStringList& lines) {
  in_flight->setVisible(!lines.isEmpty());
  if (lines.isEmpty()) return;
  // The count is filled in before the lines are joined on, so a "%1" inside a line stays as
  // written.
  in_flight->setText(QString("Not in this queue yet (%1):\n").arg(lines.size()) + lines.join("\n"));
}

void OutboxDialog::_fill_row(int i, const OutboxRow& row) {
  const std::string& state = row.status;
  const std::string& customer = row.customer_name;
  table->setItem(i, SLIP, cell(to_qt(row.offline_no)));
  table->setItem(i, TYPE, cell(to_qt(row.saletype)));
  table->setItem(i, CUSTOMER, cell(customer.empty() ? QString("Cash") : to_qt(customer)));
  table->setItem(i, ITEMS, cell(QString::number(row.item_count), true));
  table->setItem(i, AMOUNT, cell(to_qt(format_total(row.total_amount)), true));
  auto* state_cell = cell(outbox_status_text(state));
  state_cell->setForeground(QColor(outbox_status_colour(state)));
  table->setItem(i, STATUS, state_cell);
  // An invoice number of 0 leaves the cell blank.
  const long long number = row.invoice_no;
  table->setItem(i, INVOICE, cell(number ? QString::number(number) : QString(), true));
  const QString error = to_qt(row.last_error);
  // The cell shows the first 80 characters and the tool tip the whole error.
  auto* note = cell(error.left(80));
  note->setToolTip(error);
  table->setItem(i, NOTE, note);

  // The buttons capture this copy, since row refers to an element of _rows and the next reload()
  // replaces that list.
  const std::string txn = row.client_txn_id;
  if (state != "sent") {
    const QString tip = state == "unknown"  ? "Check with the server whether it already has this "
                                              "invoice, then send it if it does not."
                        : state == "failed" ? "Try this invoice again."
                                            : "Send this invoice to the server now.";
    auto* sync = row_button("Sync", tip);
    connect(sync, &QPushButton::clicked, this, [this, txn] { sync_row(txn); });
    table->setCellWidget(i, SYNC, sync);
  }
  auto* reprint = row_button("Reprint", "Reprint the offline slip that was handed over.");
  connect(reprint, &QPushButton::clicked, this, [this, txn] {
    // The invoice is read again at the click, so the slip is printed from its current record.
    // Nothing happens when the record is gone or no reprint callback was given.
    const auto fresh = _controller.outbox().get(txn);
    if (fresh && _reprint) _reprint(*fresh);
  });
  table->setCellWidget(i, REPRINT, reprint);
}

// "Show sent invoices" and Close stay enabled while busy. The text replaces the status line, so an
// empty one clears it.
void OutboxDialog::_set_busy(bool busy, const QString& text) {
  _busy = busy;
  sync_all_button->setEnabled(!busy);
  check_button->setEnabled(!busy);
  retry_button->setEnabled(!busy);
  edit_button->setEnabled(!busy && _can_edit);
  discard_button->setEnabled(!busy && _can_discard);
  for (int r = 0; r < table->rowCount(); ++r)
    for (int c : {SYNC, REPRINT})
      if (QWidget* w = table->cellWidget(r, c)) w->setEnabled(!busy);
  status->setText(text);
}

// Returns a copy, which stays valid after a reload() replaces _rows, or nullopt when no row is
// current.
std::optional<OutboxRow> OutboxDialog::_selected() const {
  const int row = table->currentRow();
  if (row < 0 || row >= static_cast<int>(_rows.size())) return std::nullopt;
  return _rows[static_cast<std::size_t>(row)];
}

}  // namespace kova
