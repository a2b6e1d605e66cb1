// How the invoice on screen is replaced: parking, taking a parked invoice back, opening a
// saved invoice for editing, and the parked panel. Every server call runs on the window's
// task runner.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "api/errors.h"
#include "core/json_members.h"
#include "core/repository.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"
#include "ui/sale/entry_bar.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/parked_panel.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/sale_sessions.h"
#include "ui/sale/sale_status_bar.h"
#include "ui/sale/sales_in_flight_dialog.h"
#include "ui/sale/save_texts.h"
#include "ui/theme.h"

namespace kova {
namespace {

// What a parked invoice holds, without the clock time every payload is stamped with.
std::string parked_content(Json payload) {
  // The payload is taken by value, so the erase leaves the caller's copy, and what is sent to the
  // server, with its sold_at. The same basket stamped 10:00:01 and 10:00:05 gives equal text here.
  if (payload.is_object()) payload.erase("sold_at");
  return payload.dump();
}

}  // namespace

void MainWindow::_connect_status_and_parking() {
  connect(status.queue_pill, &ClickableLabel::clicked, this, [this] { open_outbox(); });
  connect(status.connection_pill, &ClickableLabel::clicked, this,
          [this] { toggle_forced_offline(); });
  connect(status.sessions_pill, &ClickableLabel::clicked, this, [this] { open_sales_in_flight(); });
  connect(footer->park, &QPushButton::clicked, this, [this] { park_invoice(); });
  connect(parked->refresh, &QPushButton::clicked, this, [this] { refresh_parked(); });
  connect(parked->table, &QTableWidget::cellClicked, this, [this](int row, int) {
    // Both cells of a row carry the parked id, so column 0 will do whichever cell was clicked. A
    // missing item gives 0, which is ignored.
    const QTableWidgetItem* item = parked->table->item(row, 0);
    const long long id = item ? item->data(Qt::UserRole).toLongLong() : 0;
    if (id && !_parked_loading) open_parked(id);
  });
}

void MainWindow::park_invoice() {
  if (!document.has_content()) {
    show_status("Nothing to park.", 3);
    return;
  }
  _park_then([this] { focus_scan(); });
}

// Parks the invoice on screen on the server, then starts an empty one and runs `then`. A
// failure leaves the invoice on screen and `then` is not run.
void MainWindow::_park_then(std::function<void()> then) {
  // A second park before the first answered would leave the basket parked twice.
  if (!_invoice_settled("parking")) return;
  if (_parked_loading) {
    // Its parked copy is being removed: parked again now, the removal could take it away.
    show_status("The parked invoice is still being taken back: park it again in a moment.", 5);
    return;
  }
  // Stays set until the server answers, and both answers clear it; a path that left it set would
  // leave the window believing a park is still out.
  _parking = true;
  // Takes in what the widgets hold now, so the payload built next has the latest header and footer
  // values.
  _pull_header();
  const Json payload = document.to_stored_payload();
  // The account customer's name labels the parked entry; without one, the walk-in name is used,
  // which may be empty.
  const std::string name =
      document.customer_name.empty() ? document.cash_customer_name : document.customer_name;
  // Not 0 when this invoice is still tied to a parked entry, for example after a take-back whose
  // removal failed. It goes along with the save so the call knows which entry is meant.
  const long long parked_id = document.temp_invoice_id;
  const std::string tx = document.tx();
  Repository* r = &repo;
  // The answer is for the invoice parked: when the screen moved on meanwhile, it is not
  // cleared again.
  const std::string parked_text = parked_content(payload);
  // Together with parked_text this tells three cases apart when the answer comes: same invoice
  // unchanged (cleared), same invoice edited (kept, with a message), another invoice on screen
  // (left alone).
  const long long invoice = _invoice_serial;
  runner.submit(
      this,
      [r, payload, tx, parked_id, name] { return r->temp_save(payload, tx, parked_id, name); },
      [this, parked_text, invoice, then = std::move(then)](Json) {
        _parking = false;
        statusBar()->showMessage("Invoice parked.", 3500);
        refresh_parked();
        if (invoice == _invoice_serial && document.has_content()) {
          if (parked_content(document.to_stored_payload()) == parked_text) {
            new_invoice();
          } else {
            // Changed while the park was out: what is on screen now is not what was parked.
            show_status(
                "Invoice parked as it was when Park was pressed. Your changes since are "
                "still on screen and not parked.",
                10);
          }
        }
        // Runs in all three cases, so the screen may still hold a sale here. A follow-up has to
        // test has_content itself, as _open_parked_now does before loading and _open_saved_now
        // does when its answer arrives.
        then();
      },
      [this](std::exception_ptr error) {
        _parking = false;
        _report(error);
      });
}

// Gate for anything that would replace the screen. An empty invoice runs `then` at once, before
// this returns; otherwise it runs only after a yes and a successful park. A no or a failed park
// drops it.
void MainWindow::_keep_screen_then(const QString& what, std::function<void()> then) {
  if (!document.has_content()) {
    then();
    return;
  }
  const QString lines =
      QString("The invoice on screen has %1 line(s), total %2.")
          .arg(document.rows.size())
          .arg(to_qt(format_grouped(static_cast<double>(document.totals.grand_total), 0)));
  _ask(what,
       lines +
           "\n\nPark it first? It stays in the parked list (Alt+L) to take back later.\n\n"
           "No keeps it on screen and changes nothing.",
       true, [this, then = std::move(then)](bool yes) {
         if (!yes) {
           show_status("Nothing was changed: the invoice is still on screen.", 5);
           focus_scan();
           return;
         }
         _park_then(then);
       });
}

// Unlike _keep_screen_then, a yes here discards the invoice without parking it, so the question
// names the line count and total at stake.
void MainWindow::ask_new_invoice() {
  if (!document.has_content()) {
    new_invoice();
    return;
  }
  _ask("New invoice",
       QString("Clear the invoice on screen? It has %1 line(s), total %2, and is not saved.\n\n"
               "Park it instead with Alt+T to keep it.")
           .arg(document.rows.size())
           .arg(to_qt(format_grouped(static_cast<double>(document.totals.grand_total), 0))),
       false, [this](bool yes) {
         if (yes)
           new_invoice();
         else
           show_status("Nothing was changed: the invoice is still on screen.", 5);
         focus_scan();
       });
}

// An id of 0 means no invoice. While one parked invoice is still loading, a second request is
// ignored.
void MainWindow::open_parked(long long id) {
  if (_parked_loading || id == 0) return;
  _keep_screen_then("Open parked invoice", [this, id] { _open_parked_now(id); });
}

void MainWindow::_open_parked_now(long long id) {
  // Tested again because the question and the park in between take time, and another parked
  // invoice may have begun loading.
  if (_parked_loading || id == 0) return;
  if (document.has_content()) return;  // something came onto the screen meanwhile
  // Held from here until the parked copy is removed or a step fails. It blocks a second open and
  // also parking in _park_then, so each way out below has to clear it.
  _parked_loading = true;
  parked->status->setText(QString::fromUtf8("Loading parked invoice\xE2\x80\xA6"));
  Repository* r = &repo;
  runner.submit(
      this, [r, id] { return r->temp_get(id); },
      [this, r, id](Json reply) {
        if (document.has_content()) {
          // The cashier started a sale while the parked one was loading: that sale stays,
          // and the parked invoice stays parked.
          _parked_loading = false;
          show_status("The parked invoice was not opened: a sale is on screen.", 6);
          refresh_parked();
          return;
        }
        // Loading the payload can throw. Without the catch the flag would stay set, and parking
        // and opening parked invoices would be refused from then on.
        try {
          _forget_queued_row();
          _forget_taken_back();
          // The invoice gets the current settings and features before the payload is loaded into
          // it.
          document.settings = repo.settings();
          document.allowed_features = repo.allowed_features();
          const Json sale = reply.is_object() && reply.value("sale", Json()).is_object()
                                ? reply["sale"]
                                : Json::object();
          document.load_payload(sale);
          // Set after load_payload, so it is the id asked for that counts. From here the screen is
          // tied to the parked entry until its removal succeeds.
          document.temp_invoice_id = id;
          _show_loaded_invoice();
          _load_next_number();
        } catch (...) {
          _parked_loading = false;
          _report(std::current_exception());
          refresh_parked();
          return;
        }
        // The parked copy is removed only after the invoice is on screen. If fetching or loading
        // fails, this call is not reached and the entry stays in the list.
        runner.submit(
            this, [r, id] { return r->temp_delete(id); },
            [this](Json) {
              // The entry is gone, so a later park must not refer to it; 0 makes it a new one.
              document.temp_invoice_id = 0;
              _parked_loading = false;
              refresh_parked();
              statusBar()->showMessage("Parked invoice loaded.", 3500);
              focus_scan();
            },
            [this](std::exception_ptr error) {
              // The sale stays on screen and temp_invoice_id keeps its value, so parking it again
              // names the same entry instead of passing 0.
              _parked_loading = false;
              show_status(
                  to_qt("Loaded, but parked copy could not be removed: " + error_message(error)),
                  7);
              refresh_parked();
              focus_scan();
            });
      },
      [this](std::exception_ptr error) {
        // Nothing on screen was touched yet, so clearing the flag is enough to allow another try.
        _parked_loading = false;
        _report(error);
        refresh_parked();
      });
}

void MainWindow::open_saved(long long invoice_no) {
  _keep_screen_then("Open saved invoice", [this, invoice_no] { _open_saved_now(invoice_no); });
}

void MainWindow::_open_saved_now(long long invoice_no) {
  // Taken from the invoice on screen at this moment; the fetch uses it together with the number.
  const std::string tx = document.tx();
  Repository* r = &repo;
  // Only the invoice asked for last opens: an earlier choice answering late is dropped.
  const long long token = latest.begin("open_saved");
  runner.submit(
      this, [r, invoice_no, tx] { return r->get_invoice(invoice_no, tx); },
      [this, invoice_no, token](Json payload) {
        // If invoice 12 is asked for and then 15, the answer for 12 no longer holds the latest
        // token and is dropped, even when it arrives last.
        if (!latest.accept("open_saved", token)) return;
        // A sale may have been started while the fetch was out, and it wins over the invoice asked
        // for.
        if (document.has_content()) {
          show_status(QString("Invoice %1 was not opened: a sale is on screen.").arg(invoice_no),
                      6);
          return;
        }
        _forget_queued_row();
        _forget_taken_back();
        document.settings = repo.settings();
        document.allowed_features = repo.allowed_features();
        // The number is passed along here, which the parked path does not do: this invoice already
        // exists on the server under it.
        document.load_payload(payload.is_object() ? payload : Json::object(), invoice_no);
        _show_loaded_invoice();
        // The same wording _load_next_number uses for an edit, written directly because no next
        // number is wanted here.
        header->invoice_no->setText(QString("%1  (editing)").arg(invoice_no));
        show_status(QString("Loaded invoice %1 for editing.").arg(invoice_no), 5);
        focus_scan();
      },
      [this, token](std::exception_ptr error) {
        // A failure of a request that has been replaced is not reported; the newer one gives its
        // own answer.
        if (latest.accept("open_saved", token)) _report(error);
      });
}

void MainWindow::refresh_parked() {
  // Changing the sale type asks for another list. The token keeps a slow answer for the earlier
  // type from replacing the newer rows.
  const long long token = latest.begin("parked_sidebar");
  parked->status->setText(QString::fromUtf8("Loading\xE2\x80\xA6"));
  const std::string tx = document.tx();
  Repository* r = &repo;
  runner.submit(
      this, [r, tx] { return r->temp_list(tx); },
      [this, token](Json rows) {
        if (!latest.accept("parked_sidebar", token)) return;
        _parked_rows = rows.is_array() ? rows : Json::array();
        QTableWidget* t = parked->table;
        // Going to 0 rows first deletes the old items. The table owns the new ones once setItem is
        // called.
        t->setRowCount(0);
        t->setRowCount(static_cast<int>(_parked_rows.size()));
        int i = 0;
        for (const Json& row : _parked_rows) {
          const long long id = _int(row.value("id", Json()));
          const std::string customer = text_member(row, "customer_name");
          const QString tip = QString("%1 item(s) \xC2\xB7 %2")
                                  .arg(_int(row.value("item_count", Json())))
                                  .arg(to_qt(text_member(row, "updated_at")));
          auto* name = new QTableWidgetItem(customer.empty() ? QString("Cash") : to_qt(customer));
          auto* amount =
              new QTableWidgetItem(to_qt(format_amount(_num(row.value("amount", Json())))));
          amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
          for (QTableWidgetItem* item : {name, amount}) {
            // The flags leave out editing: cells can be clicked and selected, but not typed into.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setData(Qt::UserRole, id);
            item->setToolTip(tip);
          }
          t->setItem(i, 0, name);
          t->setItem(i, 1, amount);
          ++i;
        }
        parked->count->setText(QString::number(_parked_rows.size()));
        parked->status->setText(_parked_rows.empty() ? "No parked invoices"
                                                     : "Click a parked invoice to load it.");
      },
      [this, token](std::exception_ptr error) {
        if (!latest.accept("parked_sidebar", token)) return;
        // After a failure the old rows are removed too, so the panel shows the error with a count
        // of 0 and no entries from an earlier list.
        _parked_rows = Json::array();
        parked->table->setRowCount(0);
        parked->count->setText("0");
        parked->status->setText(to_qt(error_message(error)));
      });
}

}  // namespace kova

namespace kova {

void MainWindow::open_sales_in_flight() {
  // Does nothing while another modal window is open, so two dialogs are not stacked.
  if (QApplication::activeModalWidget()) return;
  auto* dialog = new SalesInFlightDialog(*_sessions, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  connect(dialog, &QDialog::finished, this, [this, dialog](int) {
    // The dialog deletes itself on close, but finished is emitted before that deletion, so its
    // fields can still be read here. An empty id means no sale was chosen to come back.
    const std::optional<long long> id = dialog->take_back_id;
    if (id) {
      if (document.has_content()) {
        show_status(
            "Finish, park (Alt+T) or clear the sale on screen first, then take the other one back.",
            8);
      } else {
        _take_back(*id);
        show_status("The sale is back on screen.", 5);
      }
    }
    focus_scan();
  });
  dialog->show();
}

void MainWindow::_refresh_sessions_pill() {
  // Takes the number being sent from the session store and counts the rest by stage. With 1
  // sending and 2 held or asking, the pill reads "Saving 1… · 2 not saved"; with all counts at 0
  // it is hidden.
  const int sending = _sessions->in_flight();
  int held = 0;
  int waiting = 0;
  for (const SaleSession& s : _sessions->sessions()) {
    if (s.stage == SaleStage::HELD || s.stage == SaleStage::ASKING) ++held;
    if (s.stage == SaleStage::WAITING_SERVER) ++waiting;
  }
  QStringList parts;
  if (sending) parts << QString::fromUtf8("Saving %1\xE2\x80\xA6").arg(sending);
  if (waiting) parts << QString("%1 waiting for server").arg(waiting);
  if (held) parts << QString("%1 not saved").arg(held);
  status.sessions_pill->setVisible(!parts.isEmpty());
  // The most serious state picks the colour: one sale not saved gives danger even if others are
  // waiting or sending.
  theme::set_pill(status.sessions_pill, parts.join(QString::fromUtf8(" \xC2\xB7 ")),
                  held ? "danger" : (waiting ? "warning" : "accent"));
  // Finishes a close that was put off while sales were being sent. The zero timer lets this
  // refresh and its caller return to the event loop before the window closes.
  if (_closing_now && sending == 0 && !document.has_content())
    QTimer::singleShot(0, this, [this] { close(); });
}

}  // namespace kova
