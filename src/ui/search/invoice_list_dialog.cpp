/*
 * Lists the invoices of one series through SearchDialog's search and row hooks, and adds
 * reprinting and deleting. Both permissions are read once, in the constructor, so a later change
 * has no effect on an open dialog. Reprinting goes through the `reprint` callback, while deleting
 * asks first, runs on the task runner and refreshes the list when it succeeds.
 */
#include "ui/search/invoice_list_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>

#include "api/errors.h"
#include "core/cache_values.h"
#include "core/repository.h"
#include "rules/num.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

namespace cv = cache_values;

// A row without a party reads "Cash" only when is_cash is set; otherwise the cell stays blank.
QString party_of(const Json& row) {
  const std::string party = cv::trim(cv::to_text(cv::member(row, "party")));
  if (!party.empty()) return to_qt(party);
  return truthy(cv::member(row, "is_cash")) ? QString("Cash") : QString();
}

}  // namespace

// Any `tx` other than "return" is taken as "sale", so the repository is asked for one of these two
// series only.
InvoiceListDialog::InvoiceListDialog(Repository& repo, TaskRunner& runner, const std::string& tx,
                                     QWidget* parent)
    : SearchDialog(runner, parent, tx == "return" ? "Open return" : "Open invoice"),
      _repo(repo),
      _tx(tx == "return" ? "return" : "sale"),
      _may_edit(repo.has_feature("edit_sale_bill")),
      _may_delete(repo.has_feature("delete_sale_bill")) {
  // Called from this constructor's body, where the permission fields are set and virtual calls
  // reach this class's overrides; neither would hold inside SearchDialog's own constructor.
  build({"Invoice #", "Date", "Party", "Total", "Received", ""}, 2,
        "Invoice number or party name (blank lists the latest)", 0);
  // Lowers the header's minimum so that the reprint column can be 34 pixels wide even where the
  // style's own minimum is larger.
  table()->horizontalHeader()->setMinimumSectionSize(24);
  table()->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Fixed);
  table()->setColumnWidth(5, 34);
  // Leaves room for the 26-pixel-high button that row_added puts in each row.
  table()->verticalHeader()->setDefaultSectionSize(34);
  if (!_may_edit) {
    select_button()->setEnabled(false);
    select_button()->setToolTip(NO_EDIT_PERMISSION);
  }
  auto* print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
  connect(print, &QShortcut::activated, this, [this] { reprint_row(table()->currentRow()); });
}

void InvoiceListDialog::extra_buttons(QHBoxLayout* layout) {
  // Without the permission no button is made, and delete_button() stays null.
  if (!_may_delete) return;
  _delete = new QPushButton("Delete invoice", this);
  _delete->setObjectName("deleteInvoice");
  _delete->setStyleSheet("color: #b00;");
  // Push buttons in a dialog are auto-default, so without this Enter could trigger a deletion.
  _delete->setAutoDefault(false);
  layout->addWidget(_delete);
  connect(_delete, &QPushButton::clicked, this, [this] { delete_current(); });
}

SearchDialog::SearchJob InvoiceListDialog::search(const std::string& term) {
  Repository* repo = &_repo;
  return [repo, term, tx = _tx] { return repo->list_invoices(tx, term, 50); };
}

// The sixth cell is left empty because row_added covers it with the reprint button.
std::vector<SearchCell> InvoiceListDialog::row_cells(const Json& row) const {
  return {{to_qt(cv::to_text(cv::member(row, "invoice_no"))), true},
          {to_qt(cv::to_text(cv::member(row, "date")))},
          {party_of(row)},
          {money(cv::member(row, "total_amount")), true},
          {money(cv::member(row, "received")), true},
          {}};
}

void InvoiceListDialog::row_added(int row) {
  auto* button = new QPushButton(QString::fromUtf8("\xF0\x9F\x96\xB6"), table());
  button->setFixedSize(28, 26);
  button->setStyleSheet("padding: 0px; min-width: 0px; min-height: 0px;");
  button->setToolTip("Reprint to thermal printer");
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::NoFocus);
  table()->setCellWidget(row, 5, button);
  // The row number is fixed when the button is made and later used as an index into results(), so
  // table rows must not be sorted or moved on their own.
  connect(button, &QPushButton::clicked, this, [this, row] { reprint_row(row); });
}

// Repeats the permission check, so that a pick which does not come through the disabled button is
// refused as well.
void InvoiceListDialog::pick() {
  if (!_may_edit) {
    show_status(NO_EDIT_PERMISSION);
    return;
  }
  SearchDialog::pick();
}

void InvoiceListDialog::reprint_row(int row) {
  // Covers an unset callback and the -1 that currentRow() gives when Ctrl+P is pressed with no row
  // selected.
  if (!reprint || row < 0 || row >= static_cast<int>(results().size())) return;
  const Json& invoice = results()[static_cast<std::size_t>(row)];
  const long long number = _int(cv::member(invoice, "invoice_no"));
  show_status(QString::fromUtf8("Reprinting invoice %1\xE2\x80\xA6").arg(number));
  reprint(number, _tx == "return" ? "credit_return" : "cash");
}

void InvoiceListDialog::delete_current() {
  const auto row = current_result();
  if (!row) return;
  // The number is taken before the question is asked and is then passed by value, so the invoice
  // named in the question is the one deleted, whatever is selected by then.
  const long long number = _int(cv::member(*row, "invoice_no"));
  QString party = to_qt(cv::trim(cv::to_text(cv::member(*row, "party"))));
  if (party.isEmpty()) party = "Cash";
  // The party is filled in last, because a "%2" inside a name would otherwise be taken for a
  // placeholder by the next arg().
  QMessageBox ask(
      QMessageBox::Question, "Delete invoice",
      QString(
          "Delete invoice %1 for %2?\n\nStock, costing and the customer ledger are all reversed. "
          "This cannot be undone.")
          .arg(number)
          .arg(party),
      QMessageBox::Yes | QMessageBox::No, this);
  // With No as the default, a stray Enter does not delete anything.
  ask.setDefaultButton(QMessageBox::No);
  if (ask.exec() != QMessageBox::Yes) return;
  show_status(QString::fromUtf8("Deleting %1\xE2\x80\xA6").arg(number));
  Repository* repo = &_repo;
  _runner.submit(
      this, [repo, number, tx = _tx] { return repo->delete_invoice(number, tx); },
      [this, number](const Json&) {
        show_status(QString("Invoice %1 deleted.").arg(number));
        refresh();
      },
      [this](std::exception_ptr error) {
        const QString message = to_qt(error_message(error));
        show_status(message);
        QMessageBox::warning(this, "Not deleted", message);
      });
}

}  // namespace kova
