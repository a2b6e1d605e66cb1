// The window's payment side: checkout, split payment, the checks before a save, and the
// common report of a failed background call.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QStringList>

#include "api/errors.h"
#include "core/offline_controller.h"
#include "core/repository.h"
#include "ui/qt_text.h"
#include "ui/sale/checkout_dialog.h"
#include "ui/sale/main_window.h"
#include "ui/sale/payment_dialog.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/save_texts.h"

namespace kova {
// Takes payment for the invoice on screen and reports failed background calls. Checkout and split
// payment both require a settled invoice with no modal window open, and pull the header first so
// that the controller judges current values. Their dialogs open without blocking; the result is
// handled when finished fires, by writing footer boxes with signals suppressed and then updating
// the invoice or the display. Message boxes made here give the focus back to the scan field when
// closed.
void MainWindow::_box(int icon, const QString& title, const QString& text) {
  auto* box =
      new QMessageBox(static_cast<QMessageBox::Icon>(icon), title, text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  connect(box, &QDialog::finished, this, [this](int) { focus_scan(); });
  box->show();
}

void MainWindow::open_checkout() {
  if (QApplication::activeModalWidget()) return;
  if (!_invoice_settled("checkout")) return;
  _pull_header();
  switch (controller.checkout_step()) {
    case CheckoutStep::SAVE_NOW: save_invoice(); return;
    case CheckoutStep::SPLIT_ACTIVE:
      _box(QMessageBox::Information, "Split payment active",
           "This invoice already uses split payment. Edit it with F8 before using the End-key "
           "checkout.");
      return;
    case CheckoutStep::OPEN_DIALOG: break;
  }
  // Brings the totals up to date before the subtotal is handed to the dialog, which gets its
  // figures once, at construction.
  document.recalc();
  auto* dialog = new CheckoutDialog(document.totals.sub_total, footer->transport->value(),
                                    footer->other->value(), footer->tax->value(),
                                    footer->discount->value(), footer->received->value(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    if (result != QDialog::Accepted) {
      focus_scan();
      return;
    }
    // Without this, setting the discount could trigger a pull while the received box still holds
    // the old amount. Both are set first and then copied together.
    _suppress_signals = true;
    footer->discount->setValue(dialog->discount_amount());
    footer->received->setValue(dialog->received_amount());
    _suppress_signals = false;
    // Must come after the flag is cleared, or it would return at once, and before the save, or the
    // invoice would be saved with the old discount and received amount.
    _pull_header();
    save_invoice();
  });
  dialog->show();
}

void MainWindow::edit_payment() {
  if (QApplication::activeModalWidget()) return;
  if (!_invoice_settled("the payment")) return;
  _pull_header();
  auto* dialog = new PaymentDialog(repo.banks(), static_cast<double>(document.totals.grand_total),
                                   controller.payment_entries(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    if (result == QDialog::Accepted) {
      const PaymentApplied applied = controller.apply_payment(dialog->bank_rows(), _cash_bank_id());
      // Without an entry the received and bank boxes keep what they show.
      if (applied.has_entry) {
        _suppress_signals = true;
        footer->received->setValue(applied.received);
        footer->select_bank(applied.bank_id);
        _suppress_signals = false;
      }
      // Follows the box updates because, with a split, it sets the received amount to the
      // invoice's own total and locks the box.
      _apply_payment_mode();
      _refresh_totals();
    }
    focus_scan();
  });
  dialog->show();
}

// Rethrowing is how the type inside an exception_ptr is found. The handlers are tried from the
// top, so the general ones stand last.
void MainWindow::_report(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthRequiredError&) {
    _set_connection(false);
    _box(QMessageBox::Critical, "Signed out",
         "The session has ended and could not be renewed.\nClose the app and sign in again.");
  } catch (const OfflineError&) {
    _set_connection(false);
    const QString words = to_qt(user_message(error));
    show_status("Server unreachable: " + words, 8);
    // Built here instead of through _box, because it carries the technical detail text.
    auto* box =
        new QMessageBox(QMessageBox::Warning, "Server unreachable",
                        "The till could not finish this: " + words + ".", QMessageBox::Ok, this);
    box->setDetailedText(to_qt(technical_detail(error)));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
  } catch (const ApiError& e) {
    show_status(to_qt(e.message()), 10);
    // Only these codes also open a box that has to be closed; an ApiError with another code shows
    // in the status line alone.
    static const char* const SHOWN[] = {
        "validation_failed", "rejected",      "save_failed",        "held_invoice",
        "invalid_payload",   "delete_failed", "duplicate_customer", "customer_create_failed"};
    for (const char* code : SHOWN) {
      if (e.code() == code) {
        _box(QMessageBox::Warning, "Problem", to_qt(e.message()));
        break;
      }
    }
  } catch (const std::exception& e) {
    show_status(to_qt(e.what()), 10);
  } catch (...) {
    show_status(to_qt(error_message(error)), 10);
  }
}

}  // namespace kova
