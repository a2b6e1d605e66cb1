// The window's customer fields: the account customer on credit types (search, F2, the "+"
// form), the walk-in name on cash types and the walk-in lookup by phone.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <functional>

#include "core/cache_values.h"
#include "core/chosen_customer.h"
#include "core/offline_controller.h"
#include "core/repository.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_entry.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/search/customer_picker.h"
#include "ui/search/new_customer_dialog.h"
#include "ui/search/search_sources.h"

namespace kova {
namespace {
namespace cv = cache_values;

// Enter in a box, whether or not its validator accepts the text: a phone number put in
// from a record can hold what the keyboard could not type, and must get an answer too.
class EnterWatcher : public QObject {
 public:
  // The parent owns the watcher: made with new and parented to the box it watches, it is deleted
  // together with that box.
  EnterWatcher(QObject* parent, std::function<void()> on_enter)
      : QObject(parent), _on_enter(std::move(on_enter)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
      // tested.
      if (key == Qt::Key_Return || key == Qt::Key_Enter) _on_enter();
    }
    // The base class answers false, so the key is only observed here and still reaches the box.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> _on_enter;
};

}  // namespace

void MainWindow::_connect_customer() {
  // textEdited fires for the user's edits and not for setText, so a name filled in by code does
  // not open the picker.
  connect(header->customer, &QLineEdit::textEdited, this,
          [this](const QString& text) { _customer_text_edited(text); });
  connect(header->new_customer, &QPushButton::clicked, this, [this] { add_customer(); });
  header->phone->installEventFilter(new EnterWatcher(header->phone, [this] { _lookup_walkin(); }));
}

// On a credit invoice the box is only a way into the picker, so typed text never becomes the
// customer by itself. On the other types the text is the walk-in customer's name and is kept as
// typed, less the outer spaces.
void MainWindow::_customer_text_edited(const QString& text) {
  if (_suppress_signals) return;
  const QString t = text.trimmed();
  if (document.is_credit()) {
    // Emptying the box takes the account off the invoice: id, name and balance go together, so no
    // balance stays behind without its customer.
    if (t.isEmpty()) {
      document.customer_id = 0;
      document.customer_name.clear();
      document.customer_balance = 0;
      header->balance->clear();
      return;
    }
    {
      // The typed text moves into the picker as its first search: typing "c" empties this box and
      // opens the picker on "c".
      const QSignalBlocker block(header->customer);
      header->customer->clear();
    }
    pick_customer(t);
    return;
  }
  document.cash_customer_name = to_std(t);
  {
    // The walk-in name is shown in two boxes; _lookup_walkin fills the same pair. The blocker
    // keeps this copy from setting off handlers of its own.
    const QSignalBlocker block(header->walkin_name);
    header->walkin_name->setText(t);
  }
  _pull_header();
}

// Returns as soon as the picker is shown; the choice arrives in the finished handler. While a
// modal dialog is open the call does nothing, so pickers cannot stack up.
void MainWindow::pick_customer(const QString& initial) {
  if (QApplication::activeModalWidget()) return;
  auto* dialog = new CustomerPicker(runner, customer_search(repo, document.area_id, SEARCH_LIMIT),
                                    PickerScreen::sale, this, initial);
  // Qt defers this deletion to the event loop, so the finished handler can still read
  // dialog->selected.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const bool had_initial = !initial.isEmpty();
  connect(dialog, &QDialog::finished, this, [this, dialog, had_initial](int result) {
    if (result == QDialog::Accepted && dialog->selected) {
      apply_customer(*dialog->selected);
      focus_scan();
    } else if (had_initial) {
      // A picker opened by typing returns to the customer box when cancelled, ready for another
      // try; one opened without text returns to the barcode box.
      const QSignalBlocker block(header->customer);
      header->customer->clear();
      header->customer->setFocus(Qt::OtherFocusReason);
    } else {
      focus_scan();
    }
  });
  dialog->show();
}

// The order matters. The document is filled first, then the boxes with the window's handlers
// suppressed, and only then are sale type and rate changed with handlers live, because those
// changes must run their own follow-up work. A record that cannot be read is refused before
// anything is touched.
void MainWindow::apply_customer(const Json& customer) {
  const std::optional<ChosenCustomer> chosen = read_chosen_customer(customer);
  if (!chosen) {
    show_status("Invalid customer selected.", 5);
    return;
  }
  document.customer_id = chosen->id;
  document.customer_name = chosen->name;
  document.customer_balance = chosen->balance;
  document.area_id = chosen->area_id;
  const long long booker = chosen->booker_id;
  // A booker id of 0 means the customer has none, and the invoice keeps the booker it had.
  if (booker != 0) document.order_booker_id = booker;

  // The earlier value is put back afterwards, not a plain false, so a caller that had already
  // suppressed the handlers stays suppressed.
  const bool was = _suppress_signals;
  _suppress_signals = true;
  header->customer->setText(to_qt(document.customer_name));
  header->balance->setText(to_qt(format_total(document.customer_balance)));
  // The phone box gets at most 13 characters: a 15-character number loses its last two.
  header->phone->setText(to_qt(chosen->phone).left(13));
  header->address->setText(to_qt(chosen->address));
  if (booker != 0) {
    const int at = header->booker->findData(static_cast<qlonglong>(booker));
    if (at >= 0) header->booker->setCurrentIndex(at);
  }
  _suppress_signals = was;

  // An account customer on a plain cash sale turns it into a credit sale; a return keeps its type.
  if (!document.is_credit() && !document.is_return()) {
    const int credit = header->sale_type->findData("credit");
    if (credit >= 0) {
      // The till's own switch: said, and not kept for the next invoice.
      const QString chosen = _chosen_sale_type;
      header->sale_type->setCurrentIndex(credit);  // runs the sale type change
      _chosen_sale_type = chosen;
      show_status(QString("Sale type switched to %1 for the account of %2.")
                      .arg(header->sale_type->currentText(), to_qt(document.customer_name)),
                  8);
    }
    const QSignalBlocker block(header->customer);
    header->customer->setText(to_qt(document.customer_name));
  }
  // A customer without a rate type gets "local_sale", the same fallback as in _rate_type. A rate
  // missing from the list (findData gives -1) or equal to the current one changes nothing, which
  // spares a needless re-pricing.
  const std::string rate = chosen->rate_type.empty() ? "local_sale" : chosen->rate_type;
  const int rate_at = header->rate->findData(to_qt(rate));
  if (rate_at >= 0 && rate != document.rate_type)
    header->rate->setCurrentIndex(rate_at);  // re-prices the lines
  // A default tax of 0 counts as none and leaves the tax box as it is.
  if (chosen->default_tax != 0) footer->tax->setValue(chosen->default_tax);
  _pull_header();
}

// Either source is enough: the offline controller, when there is one, or the repository itself.
bool MainWindow::_offline_for_customers() const {
  return (offline && offline->offline()) || repo.offline();
}

void MainWindow::add_customer() {
  // Checked again at the click, since the till can go offline while the button is on screen.
  if (!document.is_credit() || _offline_for_customers()) {
    statusBar()->showMessage(
        "A new customer can only be added on a credit invoice while the till is online.", 5000);
    _apply_type_visibility();
    return;
  }
  const QString typed = header->customer->text().trimmed();
  // The form starts with the typed text only if it differs from the current customer's name;
  // otherwise the new customer would start as a copy of the old one.
  auto* dialog =
      new NewCustomerDialog(this, typed != to_qt(document.customer_name) ? typed : QString());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
    if (result != QDialog::Accepted) {
      focus_scan();
      return;
    }
    // Keeps a second click from creating the same customer twice while the request is out.
    header->new_customer->setEnabled(false);
    statusBar()->showMessage(QString::fromUtf8("Saving customer\xE2\x80\xA6"), 3000);
    Repository* r = &repo;
    const long long invoice = _invoice_serial;
    // The name, address and phone are copied into the job because the dialog deletes itself,
    // possibly before the job runs.
    runner.submit(
        this,
        [r, name = dialog->name, address = dialog->address, phone = dialog->phone] {
          return r->create_customer(name, address, phone);
        },
        [this, invoice](const Json& customer) {
          _apply_type_visibility();
          const QString name = to_qt(cv::to_text(cv::member(customer, "name")));
          if (invoice != _invoice_serial) {
            // The invoice it was made for is gone: the next one is not given its customer.
            statusBar()->showMessage(
                QString("Customer %1 added. The invoice it was added for is no longer on "
                        "screen, so it was not put on this one (F2 finds it).")
                    .arg(name),
                8000);
            return;
          }
          apply_customer(customer);
          statusBar()->showMessage(QString("Customer %1 added.").arg(name), 5000);
          focus_scan();
        },
        [this](std::exception_ptr error) {
          _apply_type_visibility();
          _report(error);
        },
        &repo);
  });
  dialog->show();
}

void MainWindow::_lookup_walkin() {
  const std::string phone = cv::trim(to_std(header->phone->text()));
  if (phone.empty()) return;
  // A number that fails the local check is refused here, without a call to the server.
  const std::string refusal = SaleEntry::phone_refusal(phone);
  if (!refusal.empty()) {
    statusBar()->showMessage(to_qt(refusal), 4000);
    return;
  }
  Repository* r = &repo;
  const long long invoice = _invoice_serial;
  // What the name and address boxes held when the number was looked up: a box the cashier
  // has typed in since keeps what was typed.
  const QString name_asked = header->walkin_name->text();
  const QString address_asked = header->address->text();
  runner.submit(
      this, [r, phone] { return r->cash_customer_lookup(phone); },
      [this, invoice, phone, name_asked, address_asked](const Json& reply) {
        // Filled in only on the invoice it was asked for, while the phone box still holds
        // that number.
        if (invoice != _invoice_serial || cv::trim(to_std(header->phone->text())) != phone) return;
        const Json last = cv::member(reply, "last");
        // A missing or empty "last" record means that no earlier invoice was found; the boxes stay
        // as they are.
        if (!last.is_object() || last.empty()) {
          statusBar()->showMessage("No earlier invoice for that number.", 3000);
          return;
        }
        const QString name = to_qt(cv::to_text(cv::member(last, "customer_name")));
        if (header->walkin_name->text() == name_asked) {
          {
            const QSignalBlocker block(header->walkin_name);
            header->walkin_name->setText(name);
          }
          {
            const QSignalBlocker block(header->customer);
            // On credit the customer box holds the account's name, so only the walk-in box is
            // filled.
            if (!document.is_credit()) header->customer->setText(name);
          }
          document.cash_customer_name = to_std(name);
        }
        // Judged apart from the name: a cashier who typed a new name but left the address alone
        // still gets the address.
        if (header->address->text() == address_asked)
          header->address->setText(to_qt(cv::to_text(cv::member(last, "customer_address"))));
        statusBar()->showMessage(
            QString("Found %1 earlier invoice(s).").arg(_int(cv::member(reply, "total"))), 3000);
      },
      [this](std::exception_ptr error) { _report(error); }, &repo);
}

}  // namespace kova
