/*
 * Turns stored bill snapshots and kept print jobs into rows of text and shows them in two tables
 * of one dialog. The dialog copies both lists, and a table row number is also the index into its
 * list, so the rows must stay in list order. Opening a bill closes the dialog and emits the
 * completed payload. Asking for a ticket again only emits its job id; the outcome comes back
 * through show_ticket_tried, which finds the row by that id.
 */
#include "restaurant/offline_bills_dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/json_members.h"
#include "core/order_keys.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/text.h"
#include "ui/qt_text.h"

namespace kova::restaurant {
namespace {

// The order of the places is their priority. They are held as pointers so that no Json is copied
// into the list, which means each row must outlive the call.
std::string first_text(std::initializer_list<std::pair<const Json*, const char*>> places) {
  for (const auto& [row, key] : places) {
    const std::string v = trimmed_member(*row, key);
    if (!v.empty()) return v;
  }
  return "";
}

// Tests only for a value that is not blank; turning it into a number is left to the caller. The
// tests run in this order so that row[key] is read only on an object that has the key.
bool has_number(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && !_is_blank(row[key]);
}

}  // namespace

std::vector<QString> offline_bill_cells(const Json& snap) {
  const Json& payload = object_member(snap, "payload");
  const Json& header = object_member(payload, "header");
  // A missing number becomes 0, and anything not above 0 leaves the server number cell empty.
  const std::int64_t no = has_number(snap, "order_no") ? _int(snap["order_no"]) : 0;
  // A customer name wins over a table name, and for each of them the payload wins over its header.
  const std::string who = first_text({{&payload, "customer_name"},
                                      {&header, "customer_name"},
                                      {&payload, "table_name"},
                                      {&header, "table_name"}});
  // The header's totals are used only when the payload has no totals object of its own.
  const Json& totals = payload.contains("totals") && payload["totals"].is_object()
                           ? payload["totals"]
                           : object_member(header, "totals");
  // The first amount that is not blank wins and nothing is added up: a grand_total of 1500 beside
  // a net_total of 1400 shows 1500. With none present the total is 0.
  double total = 0;
  if (has_number(totals, "grand_total"))
    total = _num(totals["grand_total"]);
  else if (has_number(totals, "net_total"))
    total = _num(totals["net_total"]);
  else if (has_number(payload, "net_total"))
    total = _num(payload["net_total"]);
  const std::string sync = trimmed_member(snap, "sync_status");
  // The order of the cells is the order of the table's columns; the constructor right-aligns index
  // 4, the total, by position.
  return {to_qt(trimmed_member(snap, "local_ref").substr(0, 16)),
          no > 0 ? QString::number(no) : QString(),
          to_qt(trimmed_member(snap, "order_type")),
          to_qt(who),
          to_qt(format_grouped(total, 2)),
          to_qt(sync.empty() ? "pending" : sync)};
}

std::vector<QString> kept_ticket_cells(const Json& job, double now) {
  const std::int64_t no = has_number(job, "order_no") ? _int(job["order_no"]) : 0;
  std::string ref = trimmed_member(job, "source_ref");
  ref = local_ref_of_key(ref);
  const double next = has_number(job, "next_try_at") ? _num(job["next_try_at"]) : 0;
  // Both times are in seconds since the epoch. With now at 1000, a next try at 1000 reads "now"
  // and one at 1030 reads as a clock time; a missing time counts as 0 and so as due.
  const QString when =
      next <= now ? QString("now")
                  : QDateTime::fromSecsSinceEpoch(static_cast<qint64>(next)).toString("HH:mm:ss");
  // Without an order number the row is named by the first 12 characters of the reference taken
  // from the job's source_ref.
  return {no > 0 ? QString("#%1").arg(no) : to_qt("Ref: " + ref.substr(0, 12)),
          to_qt(trimmed_member(job, "category_name")),
          QString::number(has_number(job, "attempts") ? _int(job["attempts"]) : 0),
          to_qt(trimmed_member(job, "error")), when};
}

OfflineBillsDialog::OfflineBillsDialog(const std::vector<Json>& snapshots, QWidget* parent,
                                       const std::vector<Json>& kept_tickets)
    : QDialog(parent), _rows(snapshots), _kept(kept_tickets) {
  setWindowTitle("Offline Pending Bills");
  resize(850, 480);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(10, 10, 10, 10);
  lay->setSpacing(7);
  lay->addWidget(
      new QLabel("Bills waiting to sync. Double-click or press Enter to open a local bill.", this));
  _table = new QTableWidget(static_cast<int>(_rows.size()), 6, this);
  _table->setObjectName("restaurantOfflineBills");
  _table->setHorizontalHeaderLabels(
      {"Local Ref", "Server #", "Type", "Customer / Table", "Total", "Sync"});
  // Five widths for six columns: the last one stretches over what is left.
  const int widths[] = {150, 90, 100, 220, 100};
  for (int c = 0; c < 5; ++c) _table->setColumnWidth(c, widths[c]);
  _table->horizontalHeader()->setStretchLastSection(true);
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  _table->setSelectionMode(QAbstractItemView::SingleSelection);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->verticalHeader()->setVisible(false);
  for (int r = 0; r < static_cast<int>(_rows.size()); ++r) {
    const auto cells = offline_bill_cells(_rows[static_cast<std::size_t>(r)]);
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(cells[static_cast<std::size_t>(c)]);
      if (c == 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      _table->setItem(r, c, item);
    }
  }
  // Starts on the first bill so that Return works at once. An empty list has no current row, and
  // _open ignores the -1 that gives.
  if (!_rows.empty()) _table->setCurrentCell(0, 0);
  lay->addWidget(_table, 1);

  lay->addWidget(new QLabel(
      "Kitchen tickets kept after a failed print (tried again by themselves; a ticket that "
      "may have come out partly is marked REPRINT):",
      this));
  _tickets = new QTableWidget(static_cast<int>(_kept.size()), 5, this);
  _tickets->setObjectName("restaurantKeptTickets");
  _tickets->setHorizontalHeaderLabels({"Order", "Kitchen", "Tries", "Last error", "Next try"});
  const int ticket_widths[] = {150, 120, 60, 360};
  for (int c = 0; c < 4; ++c) _tickets->setColumnWidth(c, ticket_widths[c]);
  _tickets->horizontalHeader()->setStretchLastSection(true);
  _tickets->setSelectionBehavior(QAbstractItemView::SelectRows);
  _tickets->setSelectionMode(QAbstractItemView::SingleSelection);
  _tickets->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _tickets->verticalHeader()->setVisible(false);
  // Read once, so that all tickets are judged due or not against the same moment.
  const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
  for (int r = 0; r < static_cast<int>(_kept.size()); ++r) {
    const auto cells = kept_ticket_cells(_kept[static_cast<std::size_t>(r)], now);
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(cells[static_cast<std::size_t>(c)]);
      if (c == 3) item->setToolTip(item->text());  // the whole error, however long
      _tickets->setItem(r, c, item);
    }
  }
  if (!_kept.empty()) _tickets->setCurrentCell(0, 0);
  _tickets->setMaximumHeight(160);
  lay->addWidget(_tickets);

  auto* resend = new QPushButton("Send Ticket Again", this);
  resend->setObjectName("restaurantResendTicket");
  resend->setEnabled(!_kept.empty());
  auto* close = new QPushButton("Close", this);
  auto* row = new QHBoxLayout();
  row->addWidget(resend);
  row->addStretch(1);
  row->addWidget(close);
  // The button, a double-click and the keys all go through _resend, so its guards hold for each of
  // them.
  connect(resend, &QPushButton::clicked, this, [this] { _resend(_tickets->currentRow()); });
  connect(_tickets, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { _resend(r); });
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* s = new QShortcut(QKeySequence(key), _tickets);
    // The keys act only while this table itself has the focus. Both tables bind Return and Enter,
    // and a wider context would make the two bindings ambiguous.
    s->setContext(Qt::WidgetShortcut);
    connect(s, &QShortcut::activated, this, [this] { _resend(_tickets->currentRow()); });
  }
  lay->addLayout(row);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(_table, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { _open(r); });
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* s = new QShortcut(QKeySequence(key), _table);
    s->setContext(Qt::WidgetShortcut);
    connect(s, &QShortcut::activated, this, [this] { _open(_table->currentRow()); });
  }
}

void OfflineBillsDialog::_resend(int r) {
  if (r < 0 || r >= static_cast<int>(_kept.size())) return;
  const Json& job = _kept[static_cast<std::size_t>(r)];
  // Leaves before the row is marked: without an id no answer could find the row, and it would stay
  // on "sending".
  if (!has_number(job, "id")) return;
  // The text of the "Next try" cell is the row's state. "sending" and "sent" block another
  // request, while "now", a clock time or "failed" lets one through, so these words must match
  // those written in show_ticket_tried.
  if (QTableWidgetItem* when = _tickets->item(r, 4)) {
    // Once per click of the waiter; a ticket that reached its printer is not sent again.
    if (when->text() == "sending" || when->text() == "sent") return;
    when->setText("sending");
  }
  emit ticket_resend(_int(job["id"]));
}

void OfflineBillsDialog::show_ticket_tried(long long id, bool printed, const QString& error) {
  for (int r = 0; r < static_cast<int>(_kept.size()); ++r) {
    const Json& job = _kept[static_cast<std::size_t>(r)];
    if (!has_number(job, "id") || _int(job["id"]) != id) continue;
    QTableWidgetItem* tries = _tickets->item(r, 2);
    QTableWidgetItem* last = _tickets->item(r, 3);
    QTableWidgetItem* when = _tickets->item(r, 4);
    if (!tries || !last || !when) return;
    if (printed) {
      when->setText("sent");
      return;
    }
    // Counts up from the number on display, "2" to "3", because the stored job in _kept is not
    // updated here.
    tries->setText(QString::number(tries->text().toInt() + 1));
    last->setText(error);
    last->setToolTip(error);
    when->setText("failed");  // no longer "sending": the waiter may ask again
  }
}

void OfflineBillsDialog::_open(int r) {
  if (r < 0 || r >= static_cast<int>(_rows.size())) return;
  const Json& snap = _rows[static_cast<std::size_t>(r)];
  // A copy, so the fields filled in below leave the stored snapshot as it was.
  Json payload = object_member(snap, "payload");
  std::string ref = trimmed_member(snap, "local_ref");
  // The snapshot's own reference comes first, the payload's only when that is empty; the result is
  // written under both names.
  if (ref.empty()) ref = trimmed_member(payload, "local_ref");
  payload["local_ref"] = ref;
  payload["client_ref"] = ref;
  std::int64_t no = has_number(snap, "order_no") ? _int(snap["order_no"]) : 0;
  // The payload's number is used only when the snapshot has none above 0. With neither present,
  // order_no is written as 0.
  if (no <= 0 && has_number(payload, "order_no")) no = _int(payload["order_no"]);
  payload["order_no"] = no;
  // The dialog is closed first, so whoever receives the payload runs after it has left the screen.
  accept();
  emit bill_opened(payload);
}

}  // namespace kova::restaurant
