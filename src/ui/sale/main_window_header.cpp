// The window's header and footer: copying between the widgets and the invoice, the
// visibility that follows the sale type and payment mode, totals and the number label.
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/repository.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"

namespace kova {
namespace {

// Moves values both ways between the header and footer widgets and the invoice, then redraws what
// depends on them. An edit goes through _pull_header, which gathers the widgets into one
// HeaderValues and hands it to the controller. An invoice put on screen goes the other way through
// _push_header, which then applies type visibility, payment mode and totals. Both directions share
// _suppress_signals: while it is set, the pull and the type and rate handlers return at once, so a
// half-filled form is not copied back.
void select_data(QComboBox* combo, const QVariant& value) {
  const int at = combo->findData(value);
  if (at >= 0) combo->setCurrentIndex(at);
}

}  // namespace

// The second call matters while signals are suppressed: _pull_header then returns before its own
// refresh, and the totals are still redrawn here.
void MainWindow::apply_header() {
  _pull_header();
  _refresh_totals();
}

void MainWindow::_pull_header() {
  if (_suppress_signals) return;
  HeaderValues v;
  v.saletype = to_std(header->sale_type->currentData().toString());
  v.date = header->date->date();
  v.order_booker_id = header->booker->currentData().toLongLong();
  v.phone = to_std(header->phone->text());
  v.customer_text = to_std(header->customer->text());
  v.walkin_name = to_std(header->walkin_name->text());
  v.address = to_std(header->address->text());
  v.discount = footer->discount->value();
  v.transport = footer->transport->value();
  v.other = footer->other->value();
  v.tax = footer->tax->value();
  // With an empty bank list or no selection, bank_id keeps the default HeaderValues gives it.
  if (footer->bank->count() > 0 && footer->bank->currentIndex() >= 0)
    v.bank_id = footer->bank->currentData().toLongLong();
  v.received = footer->received->value();
  v.remarks = to_std(footer->remarks->text());
  v.reference = to_std(header->reference->text());
  // The controller answers with the walk-in name to show. The box is rewritten only when the text
  // differs, because setText moves the cursor to the end while someone may be typing.
  const std::string walkin = controller.pull_header(v, _cash_bank_id());
  if (to_qt(walkin) != header->walkin_name->text()) {
    const QSignalBlocker block(header->walkin_name);
    header->walkin_name->setText(to_qt(walkin));
  }
  _refresh_totals();
}

void MainWindow::_push_header() {
  // The old value is put back at the end, not plain false, so a caller that already suppresses
  // signals stays suppressed afterwards.
  const bool was = _suppress_signals;
  _suppress_signals = true;
  select_data(header->sale_type, to_qt(document.saletype));
  const QDate date = QDate::fromString(to_qt(document.saledate), "yyyy-MM-dd");
  // A missing or unreadable saved date falls back to today.
  header->date->setDate(date.isValid() ? date : QDate::currentDate());
  // findData gives -1 for a rate that is not in the list, and the first entry is chosen then. The
  // sale type above differs: select_data leaves its current choice alone.
  const int rate_at = header->rate->findData(to_qt(document.rate_type));
  if (header->rate->count() > 0) header->rate->setCurrentIndex(rate_at < 0 ? 0 : rate_at);
  const int booker_at = header->booker->findData(static_cast<qlonglong>(document.order_booker_id));
  if (header->booker->count() > 0) header->booker->setCurrentIndex(booker_at < 0 ? 0 : booker_at);
  header->customer->setText(
      to_qt(document.is_credit() ? document.customer_name : document.cash_customer_name));
  header->balance->setText(
      document.customer_id != 0 ? to_qt(format_total(document.customer_balance)) : QString());
  header->phone->setText(to_qt(document.cash_customer_phone));
  header->walkin_name->setText(to_qt(document.cash_customer_name));
  header->address->setText(to_qt(document.cash_customer_address));
  footer->discount->setValue(document.flat_discount);
  footer->transport->setValue(document.transport_charges);
  footer->other->setValue(document.other_charges);
  footer->tax->setValue(document.flat_sale_tax);
  footer->received->setValue(document.total_received());
  footer->remarks->setText(to_qt(document.payment_remarks));
  header->reference->setText(
      document.ref_sale_invoice != 0 ? QString::number(document.ref_sale_invoice) : QString());
  _suppress_signals = was;
  // Has to follow the filling of walkin_name: for a type without credit it copies that box into
  // the visible customer box.
  _apply_type_visibility();
  _apply_payment_mode();
  _refresh_totals();
}

void MainWindow::_apply_type_visibility() {
  const bool credit = document.is_credit();
  header->show_return_row(document.is_return());
  {
    // The customer box is changed for display only, so its textChanged must not fire.
    const QSignalBlocker block(header->customer);
    header->customer->setPlaceholderText(
        QString::fromUtf8(credit ? "Search customer\xE2\x80\xA6" : "Customer name (optional)"));
    header->customer->setText(credit ? to_qt(document.customer_name) : header->walkin_name->text());
  }
  header->new_customer->setVisible(credit);
  header->new_customer->setEnabled(credit);
  footer->set_return_look(document.is_return());
}

// With a split, the received amount is the sum of the split's entries: the box turns read-only,
// Tab and clicks pass it by, and the bank choice is disabled.
void MainWindow::_apply_payment_mode() {
  const bool split = document.split_payment;
  footer->received->setReadOnly(split);
  footer->received->setFocusPolicy(split ? Qt::NoFocus : Qt::StrongFocus);
  if (split) {
    const bool was = _suppress_signals;
    _suppress_signals = true;
    footer->received->setValue(document.total_received());
    _suppress_signals = was;
  }
  footer->bank->setEnabled(!split);
  footer->split->setText(split ? "Edit split" : "Split");
}

void MainWindow::_refresh_totals() {
  const TotalsView t = controller.totals();
  if (t.has_lines) footer->last_invoice->setVisible(false);
  footer->sub_total->setText(to_qt(t.sub_total));
  footer->grand_total->setText(to_qt(t.grand_total));
  footer->count->setText(to_qt(t.count));
  footer->balance->setText(to_qt(t.balance));
  // A style sheet costs a re-polish: set it only when the colour changes.
  const QVariant due = footer->balance->property("due");
  // The property is not valid before the first run, so the style sheet is set at least once.
  if (!due.isValid() || due.toBool() != t.balance_due) {
    footer->balance->setProperty("due", t.balance_due);
    footer->balance->setStyleSheet(QString("QLabel#footerDue { font-weight: 600; color: %1; }")
                                       .arg(t.balance_due ? "#b00" : "#1a5f3f"));
  }
}

void MainWindow::show_last_invoice(const std::string& number, double grand_total, double received) {
  footer->last_invoice->setText(
      to_qt(SaleController::last_invoice_html(number, grand_total, received)));
  footer->last_invoice->setVisible(true);
}

void MainWindow::_on_sale_type_changed() {
  if (_suppress_signals) return;
  // Leaving a credit type, the visible box still shows the account customer: put the
  // walk-in name back first, or the copy would take the account name as the walk-in's.
  if (document.is_credit()) {
    const QSignalBlocker block(header->customer);
    header->customer->setText(header->walkin_name->text());
  }
  _chosen_sale_type = header->sale_type->currentData().toString();
  // The pull comes first because the calls after it read the sale type and tx from the invoice,
  // not from the combo.
  _pull_header();
  _apply_type_visibility();
  _load_next_number();
  refresh_parked();  // each series has its own parked list
  header->customer->setFocus(Qt::OtherFocusReason);
}

void MainWindow::_on_rate_changed() {
  if (_suppress_signals) return;
  const QString rate = header->rate->currentData().toString();
  // Every line is repriced, not only later ones; a rate entry without data counts as "local_sale".
  document.reprice_all(rate.isEmpty() ? "local_sale" : to_std(rate));
  model.refresh();
}

void MainWindow::_load_next_number() {
  if (document.is_editing()) {
    header->invoice_no->setText(QString("%1  (editing)").arg(*document.invoice_no));
    return;
  }
  // Each request takes a new token. If the type changes twice quickly, the first answer no longer
  // matches and is dropped, so a number from the other series is not shown.
  const long long token = latest.begin("next_no");
  header->invoice_no->setText(QString::fromUtf8("\xE2\x80\xA6"));
  // Copied here so that the background task does not read the invoice while the window changes it.
  const std::string tx = document.tx();
  Repository* r = &repo;
  runner.submit(
      this, [r, tx] { return static_cast<long long>(r->next_invoice_no(tx)); },
      [this, token](long long number) {
        if (latest.accept("next_no", token)) header->invoice_no->setText(QString::number(number));
      },
      [this, token](std::exception_ptr) {
        if (latest.accept("next_no", token))
          header->invoice_no->setText(QString::fromUtf8("\xE2\x80\x94"));
      },
      &repo);
}

}  // namespace kova
