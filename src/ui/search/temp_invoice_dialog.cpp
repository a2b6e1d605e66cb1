/*
 * Lists parked invoices of one kind and lets the user resume or discard the current one. Loading
 * and deleting go through the task runner, and their callbacks update the table and the status
 * line. A successful delete doesn't edit the table but loads the list again, so what is shown
 * comes from the repository. Resuming only stores the row in selected and accepts the dialog.
 * Table rows and _rows share one index, on which both actions rely.
 */
#include "ui/search/temp_invoice_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/cache_values.h"
#include "core/repository.h"
#include "core/task_runner.h"
#include "rules/num.h"
#include "ui/qt_text.h"
#include "ui/search/search_dialog.h"

namespace kova {
namespace {
namespace cv = cache_values;
}

TempInvoiceDialog::TempInvoiceDialog(Repository& repo, TaskRunner& runner, const std::string& tx,
                                     QWidget* parent)
    : QDialog(parent), _repo(repo), _runner(runner), _tx(tx.empty() ? "sale" : tx) {
  setWindowTitle("Parked invoices");
  setModal(true);
  resize(700, 460);
  auto* stack = new QVBoxLayout(this);
  _table = new QTableWidget(0, 4, this);
  _table->setObjectName("parkedResults");
  _table->setHorizontalHeaderLabels({"Customer", "Items", "Amount", "Parked at"});
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  _table->setSelectionMode(QAbstractItemView::SingleSelection);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->verticalHeader()->setVisible(false);
  _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  stack->addWidget(_table, 1);
  _status = new QLabel(QString::fromUtf8("Loading\xE2\x80\xA6"), this);
  _status->setObjectName("searchStatus");
  stack->addWidget(_status);
  auto* buttons = new QHBoxLayout;
  auto* discard = new QPushButton("Discard", this);
  // Push buttons in a dialog take Enter while they have the focus. With that turned off here,
  // Enter goes to Resume even when Discard is focused.
  discard->setAutoDefault(false);
  auto* close = new QPushButton("Close", this);
  auto* resume = new QPushButton("Resume", this);
  resume->setObjectName("primary");
  resume->setDefault(true);
  buttons->addWidget(discard);
  buttons->addStretch(1);
  buttons->addWidget(close);
  buttons->addWidget(resume);
  stack->addLayout(buttons);
  connect(discard, &QPushButton::clicked, this, [this] { discard_current(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(resume, &QPushButton::clicked, this, [this] { _pick(); });
  connect(_table, &QTableWidget::cellDoubleClicked, this, [this](int, int) { _pick(); });
  // Comes last because the callbacks write to the table and status line created above.
  load();
}

void TempInvoiceDialog::load() {
  Repository* repo = &_repo;
  // The job gets a repository pointer and a copy of the kind, so it doesn't read the dialog while
  // it runs. On failure the rows already listed stay and only the status line changes.
  _runner.submit(
      this, [repo, tx = _tx] { return repo->temp_list(tx); },
      [this](const Json& rows) { _fill(rows); },
      [this](std::exception_ptr error) { _status->setText(to_qt(error_message(error))); });
}

void TempInvoiceDialog::_fill(const Json& rows) {
  _rows.clear();
  // An answer that isn't a list leaves _rows empty, so the table is cleared and the status reads
  // "0 parked".
  if (rows.is_array())
    for (const Json& row : rows) _rows.push_back(row);
  _table->setRowCount(0);
  _table->setRowCount(static_cast<int>(_rows.size()));
  for (int r = 0; r < static_cast<int>(_rows.size()); ++r) {
    const Json& row = _rows[static_cast<std::size_t>(r)];
    const std::string name = cv::trim(cv::to_text(cv::member(row, "customer_name")));
    // The order must match the four headers set in the constructor. A missing or blank customer
    // name is listed as Cash.
    const QString cells[4] = {name.empty() ? QString("Cash") : to_qt(name),
                              QString::number(_int(cv::member(row, "item_count"))),
                              SearchDialog::money(cv::member(row, "amount")),
                              to_qt(cv::to_text(cv::member(row, "updated_at")))};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      item->setTextAlignment(Qt::AlignVCenter |
                             ((c == 1 || c == 2) ? Qt::AlignRight : Qt::AlignLeft));
      _table->setItem(r, c, item);
    }
  }
  // Selecting the first row gives Resume and Discard something to act on at once, also after a
  // reload that follows a discard.
  if (!_rows.empty()) _table->selectRow(0);
  _status->setText(QString("%1 parked").arg(_rows.size()));
}

void TempInvoiceDialog::_pick() {
  const int row = _table->currentRow();
  // With an empty list or no current row nothing happens and the dialog stays open.
  if (row < 0 || row >= static_cast<int>(_rows.size())) return;
  selected = _rows[static_cast<std::size_t>(row)];
  accept();
}

void TempInvoiceDialog::discard_current() {
  const int row = _table->currentRow();
  if (row < 0 || row >= static_cast<int>(_rows.size())) return;
  // The id is read out before the job is submitted, because a reload may replace _rows while the
  // delete is still under way.
  const long long id = _int(cv::member(_rows[static_cast<std::size_t>(row)], "id"));
  _status->setText(QString::fromUtf8("Discarding\xE2\x80\xA6"));
  Repository* repo = &_repo;
  // The row leaves the table only through the reload after the delete succeeds; if it fails, the
  // row stays and the error is shown.
  _runner.submit(
      this, [repo, id] { return repo->temp_delete(id); }, [this](const Json&) { load(); },
      [this](std::exception_ptr error) { _status->setText(to_qt(error_message(error))); });
}

}  // namespace kova
