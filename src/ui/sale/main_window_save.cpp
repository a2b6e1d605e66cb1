// The window's save paths: the checks before a save, the server save with its transaction
// id, the queue save under an offline slip number, and the editing of a waiting outbox row.
// Nothing here clears the invoice on screen until the server or the outbox has it.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <utility>

#include "api/api_client.h"
#include "api/errors.h"
#include "core/draft_store.h"
#include "core/journal_sale.h"
#include "core/json_members.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/repository.h"
#include "core/sale_session.h"
#include "core/serial_lane.h"
#include "core/till_journal.h"
#include "rules/num.h"
#include "ui/qt_text.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/sale_sessions.h"
#include "ui/sale/save_texts.h"
#include "ui/sale/scan_queue.h"

namespace kova {
namespace {

// Takes the invoice on screen through its checks and turns it into a SaleSession, which _sessions
// then carries to the server or the outbox. The outcome comes back through the _on_session_
// handlers: saved, queued, held or a question about a duplicate. A held sale can return to the
// screen through _take_back. Two sets of members tie the screen to earlier work: the _queued_ pair
// names the outbox row being edited, and the _taken_back_ three hold the id of an attempt whose
// outcome is unknown. Both decide how the next save is sent, so they must change together with the
// document.
QString first_six(const std::vector<std::string>& lines) {
  QStringList out;
  for (std::size_t i = 0; i < lines.size() && i < 6; ++i) out << to_qt(lines[i]);
  return out.join("\n");
}

}  // namespace

// Returns at once and calls answer later, when the box closes. Work that depends on the reply must
// therefore sit inside the callback, and the callback must not capture the caller's locals by
// reference.
void MainWindow::_ask(const QString& title, const QString& text, bool yes_default,
                      std::function<void(bool)> answer) {
  auto* box =
      new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
  box->setDefaultButton(yes_default ? QMessageBox::Yes : QMessageBox::No);
  // Escape or closing the box counts as No, so a dismissed question never confirms anything.
  box->setEscapeButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  connect(box, &QMessageBox::finished, this, [box, answer = std::move(answer)](int) {
    // The clicked button is compared, rather than the number passed to finished, so only a press
    // of Yes gives true.
    answer(box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->show();
}

// Problems stop the save, while warnings only ask. The invoice stays on screen in both cases until
// _start_session has handed it over.
void MainWindow::save_invoice() {
  // While the server is being asked about an earlier attempt, another press of Save would start a
  // second check for the same sale.
  if (_checking_server) return;
  if (!_invoice_settled("saving")) return;
  // The totals are worked out first, so the checks and the payload rest on the same figures.
  document.recalc();
  const auto problems = document.problems();
  if (!problems.empty()) {
    _box(QMessageBox::Warning, "Cannot save", first_six(problems));
    return;
  }
  // The choice between server and queue is made in here, after the warning is answered, so a
  // connection lost while the box was open is taken into account.
  auto proceed = [this] {
    emit save_requested();
    const bool queue = _should_queue();
    if (queue && !_queue_allowed()) return;
    _start_session(queue);
  };
  const auto warnings = document.warnings();
  if (!warnings.empty()) {
    _ask("Confirm", first_six(warnings) + "\n\nSave anyway?", false, [this, proceed](bool yes) {
      if (yes)
        proceed();
      else
        show_status(NOT_SAVED_TEXT, 8);
      focus_scan();
    });
    return;
  }
  proceed();
  focus_scan();
}

// An invoice opened from the outbox goes back to the queue even when the till is online, so that
// its row is replaced and the sale is not sent a second time beside it.
bool MainWindow::_should_queue() const {
  if (!offline) return false;
  if (!_queued_txn.empty()) return true;
  return offline->offline();
}

// Each refusal shows its own message, so the caller simply stops when this returns false. The
// cases are an edit of a server invoice, a type that cannot be created offline, and a return that
// names its sale.
bool MainWindow::_queue_allowed() {
  if (document.is_editing()) {
    _box(QMessageBox::Warning, "Not available offline",
         "This invoice is already on the server. Editing it needs the server, so it has to wait "
         "until the "
         "connection is back.");
    return false;
  }
  if (!OfflineController::can_do_offline("create", document.saletype)) {
    _box(QMessageBox::Warning, "Not available offline",
         to_qt("'" + document.saletype + "' cannot be created without the server.") +
             "\n\nOffline the till can do cash and credit sales, and returns without an original "
             "invoice.");
    return false;
  }
  // A reference of 0 means a plain return, which may be queued.
  if (document.is_return() && document.ref_sale_invoice != 0) {
    _box(QMessageBox::Warning, "Not available offline",
         "A return against a specific invoice needs that invoice's lines from the server. Clear "
         "the reference to "
         "take this as a plain return, or wait for the connection.");
    return false;
  }
  return true;
}

// The sale leaves the screen here: it becomes a session that owns its payload and id, and
// the screen starts the next invoice at once. A sale taken back after an attempt that may
// have reached the server keeps its id, but only with the payload first sent under it;
// changed lines make the till ask the server what it holds first.
void MainWindow::_start_session(bool queue) {
  // Everything the sale needs is copied here, because new_invoice replaces the document further
  // down. The stored payload is kept beside the sent one: it is what puts the sale back on screen
  // and what the offline slip is printed from.
  SaleSession s;
  s.payload = document.to_payload();
  s.stored_payload = document.to_stored_payload();
  s.tx = document.tx();
  s.saletype = document.saletype;
  s.editing = document.invoice_no;
  s.ref_sale_invoice = document.ref_sale_invoice;
  s.temp_invoice_id = document.temp_invoice_id;
  s.queued_txn = _queued_txn;
  s.queued_slip = _queued_slip;
  s.auto_print = auto_print;
  s.lines = static_cast<int>(document.rows.size());
  s.grand_total = static_cast<double>(document.totals.grand_total);
  s.received = document.total_received();
  // An edited outbox row already has an id in queued_txn, so the id of a taken-back attempt is
  // used only when no row is linked.
  if (!_taken_back_txn.empty() && _queued_txn.empty()) {
    if (must_ask_before_resend(_taken_back_unknown, _taken_back_fingerprint, s.payload)) {
      _ask_server_before_resend(std::move(s), queue);
      return;
    }
    // Reusing the id lets the server recognise the sale if the first attempt did arrive. The
    // fingerprint travels with it, so a later change of lines can still be noticed.
    s.client_txn_id = _taken_back_txn;
    s.fingerprint = _taken_back_fingerprint;
    s.outcome_unknown = _taken_back_unknown;
  }
  // The session must own the sale before the screen is cleared. It is moved from here on, so only
  // the returned id may be used afterwards.
  const long long id = _sessions->begin(std::move(s), queue);
  new_invoice();
  show_status(
      to_qt("Sale " + std::to_string(id) + " is being saved \xE2\x80\xA6 the next sale can start."),
      4);
}

// The lines changed after an attempt whose answer never came: the server is asked whether
// it holds the earlier version before anything is sent again. The invoice stays on screen
// until the answer says what to do.
void MainWindow::_ask_server_before_resend(SaleSession session, bool queue) {
  // Both callbacks reset this flag first; a path that left it set would make save_invoice ignore
  // every later press.
  _checking_server = true;
  show_status(QString::fromUtf8(
                  "Checking with the server whether the earlier attempt got through\xE2\x80\xA6"),
              8);
  ApiClient* client = &repo.client();
  const std::string txn = _taken_back_txn;
  // Holds the sale as it was when Save was pressed. The shared pointer keeps the callback copyable
  // and still lets the session be moved out at the end.
  auto pending = std::make_shared<SaleSession>(std::move(session));
  runner.submit(
      this, [client, txn] { return client->offline_lookup(txn, ""); },
      [this, pending, queue](Json reply) {
        _checking_server = false;
        const Json found = reply.is_object() ? reply.value("found", Json(false)) : Json(false);
        // The type is tested before the value, because reading a bool from any other JSON type
        // throws.
        if (found.is_boolean() && found.get<bool>()) {
          const long long number = _int(reply.value("invoice_no", Json()));
          // The server keeps the earlier lines under this number: the changes on screen
          // become an edit of that invoice, so the sale is stored once, as now shown.
          _taken_back_txn.clear();
          // The id now belongs to the stored invoice. Left in place, _start_session would attach
          // it to the edit that follows.
          _taken_back_fingerprint.clear();
          _taken_back_unknown = false;
          if (number) {
            // Setting the number turns the document into an edit: the next save carries it in
            // editing, and _queue_allowed refuses to queue it.
            document.invoice_no = number;
            header->invoice_no->setText(QString("%1  (editing)").arg(number));
          }
          _box(QMessageBox::Information, "Already on the server",
               to_qt("The earlier attempt did get through: the server holds this sale as invoice " +
                     std::to_string(number) +
                     " with the lines it had then.\n\nYour changes are on screen as an edit of "
                     "that invoice. Press Save to store them; nothing was printed."));
          return;
        }
        // The server never stored it: the id is free for the lines now on screen.
        pending->client_txn_id = _taken_back_txn;
        // The old fingerprint is not passed on, since it describes the earlier lines and not the
        // ones being sent now.
        pending->outcome_unknown = false;
        _taken_back_txn.clear();
        _taken_back_fingerprint.clear();
        _taken_back_unknown = false;
        // Uses the queue choice made when Save was pressed, before the lookup.
        const long long id = _sessions->begin(std::move(*pending), queue);
        new_invoice();
        show_status(to_qt("Sale " + std::to_string(id) + " is being saved."), 4);
      },
      [this](std::exception_ptr error) {
        // Only the flag is reset. The taken-back id and fingerprint stay, so the next press of
        // Save asks the server again.
        _checking_server = false;
        _box(QMessageBox::Warning, "Not saved yet",
             to_qt("The server could not say whether the earlier attempt to save this sale got "
                   "through (" +
                   user_message(error) +
                   ").\n\nThe lines have changed since, so the till will not send or queue it "
                   "until the server can be asked. The invoice stays on screen: press Save again "
                   "when the server is back."));
      });
}

// The server has the sale by now, so a failure in the journal or the printer is only reported and
// undoes nothing.
void MainWindow::_on_session_saved(const SaleSession& s) {
  if (_journal && _journal_lane) {
    // Built here and captured by value, so the journal job does not depend on the session still
    // existing.
    const JournalSale sale =
        journal_sale_from_payload(s.payload, s.client_txn_id, s.tx, _cash_bank_id(), s.invoice_no);
    _journal_lane->post_then(
        this,
        [journal = _journal, sale, editing = s.editing]() -> std::string {
          const bool kept =
              editing ? journal->record_edit(*editing, sale) : journal->record_sale(sale);
          // An empty string stands for success. The error text is read in the same job, directly
          // after the call that failed.
          return kept ? std::string() : journal->last_error();
        },
        [this](const std::string& error) {
          if (!error.empty())
            _box(QMessageBox::Warning, "Cash-up journal",
                 to_qt("The sale is saved on the server, but the till's cash-up journal could "
                       "not record it (" +
                       error + "). The next X or Z report will say it is incomplete."));
        });
  }
  const std::string shown = std::to_string(s.invoice_no);
  show_status(
      to_qt(s.replayed ? "Invoice " + shown +
                             " was already saved \xE2\x80\x94 the earlier attempt did get through."
                       : "Invoice " + shown + " saved."),
      8);
  Json receipt = s.payload;
  // Number and type are written into the receipt because print_invoice compares both before it
  // reuses the last receipt for a reprint.
  if (s.invoice_no) receipt["invoice_no"] = s.invoice_no;
  if (_is_blank(receipt.value("saletype", Json()))) receipt["saletype"] = s.saletype;
  _sessions->set_last_receipt(LastReceipt{s.invoice_no, s.saletype, receipt});
  // Passing the receipt spares the thermal route a fetch from the server, and the final true
  // allows the drawer to open.
  if (s.auto_print && s.invoice_no) print_invoice(s.invoice_no, s.saletype, true, receipt, true);
  show_last_invoice(s.invoice_no ? shown : std::string(), s.grand_total, s.received);
  // The zero timer lets this handler finish before the waiting outbox rows are pushed.
  QTimer::singleShot(0, this, [this] { push_queue(); });
}

void MainWindow::_on_session_queued(const SaleSession& s) {
  // Without this, a reprint would bring out the sale before this one as if it were the last.
  _sessions->set_last_receipt(std::nullopt);
  show_status(to_qt("Saved offline as " + s.slip_no + ". It will go to the server automatically."),
              10);
  _refresh_queue_label();
  // The till starts asking for the server at once, so the queued sale need not wait for the next
  // regular check.
  probe_reconnect();
  Json slip_payload = s.stored_payload.is_object() ? s.stored_payload : s.payload;
  if (s.auto_print) print_offline_slip(s.slip_no, slip_payload);
  show_last_invoice(s.slip_no, s.grand_total, s.received);
}

// Decides whether a held sale may be put back unasked. When in doubt it answers false, which costs
// nothing: the sale stays with the sessions until the cashier takes it back.
bool MainWindow::_screen_untouched() const {
  if (document.has_content() || !_queued_txn.empty() || document.is_editing()) return false;
  // Nothing the cashier has begun for the next sale: a scan on its way, a picked product,
  // a customer typed or chosen, or a dialog open over the screen.
  if (_scans->waiting() > 0 || _pending_product || document.customer_id != 0) return false;
  if (QApplication::activeModalWidget()) return false;
  for (const QLineEdit* box :
       {header->customer, header->phone, header->address, header->walkin_name, footer->remarks})
    if (!box->text().trimmed().isEmpty()) return false;
  return true;
}

// With a free screen the sale comes back at once, and the message depends on the reason: a status
// line if the cashier declined it, a box for a failed edit of a queued row or for any other
// refusal. Otherwise only a status line points to it.
void MainWindow::_on_session_held(const SaleSession& s) {
  if (_screen_untouched()) {
    _take_back(s.id);
    if (s.declined) {
      show_status(to_qt(s.describe() + " was not saved, as you said; it is back on screen."), 8);
      return;
    }
    if (!s.queued_txn.empty()) {
      _box(QMessageBox::Warning, "Changes not saved", to_qt(s.message));
      return;
    }
    _box(QMessageBox::Warning, "Not saved",
         to_qt(s.describe() + " was not saved: " + s.message +
               ".\n\nIt is back on screen: correct it and save it again, or clear it with New."));
    return;
  }
  show_status(to_qt(s.describe() +
                    " was not saved. Press Ctrl+Shift+H to see why and to take it back once the "
                    "screen is free."),
              15);
}

void MainWindow::_on_session_question(const SaleSession& s) {
  // Only the id is kept for the answer, which may come long after this call has returned.
  const long long id = s.id;
  _ask("Possible duplicate",
       to_qt(s.describe()) + "\n\n" + to_qt(s.message) + "\n\nSave it anyway?", false,
       [this, id](bool yes) {
         _sessions->answer_duplicate(id, yes);
         focus_scan();
       });
}

void MainWindow::_take_back(long long id) {
  std::optional<SaleSession> s = _sessions->take_back(id);
  // An empty result means the session can no longer be taken back; the screen is left as it is.
  if (!s) return;
  document.settings = repo.settings();
  document.allowed_features = repo.allowed_features();
  document.load_payload(s->stored_payload.is_object() ? s->stored_payload : s->payload, s->editing);
  // The reference and the parked id are not passed to load_payload, so they are set from the
  // session after the load.
  document.ref_sale_invoice = s->ref_sale_invoice;
  document.temp_invoice_id = s->temp_invoice_id;
  _forget_queued_row();
  // A waiting outbox row that could not be replaced only because it was on the wire stays
  // linked: saving again replaces it rather than queueing a second sale.
  if (!s->queued_txn.empty() && offline) {
    // The row is read again because it may have been sent in the meantime; the link is restored
    // only while it is still pending.
    const auto row = offline->outbox().get(s->queued_txn);
    if (row && row->status == "pending") {
      _queued_txn = s->queued_txn;
      _queued_slip = s->queued_slip;
    }
  }
  // An unknown outcome keeps the id for the next save. With a known failure the three are cleared,
  // so no id from another sale clings to this one.
  if (s->outcome_unknown) {
    _taken_back_txn = s->client_txn_id;
    _taken_back_fingerprint = s->fingerprint;
    _taken_back_unknown = true;
  } else {
    _taken_back_txn.clear();
    _taken_back_fingerprint.clear();
    _taken_back_unknown = false;
  }
  _show_loaded_invoice();
  // The label follows the sale's state: "1042  (editing)" for a server invoice, the slip number
  // for a linked row, otherwise the next free number is loaded.
  if (s->editing)
    header->invoice_no->setText(QString("%1  (editing)").arg(*s->editing));
  else if (!_queued_txn.empty())
    header->invoice_no->setText(to_qt(_queued_slip + "  (queued)"));
  else
    _load_next_number();
  focus_scan();
}

void MainWindow::open_queued(const std::string& client_txn_id) {
  const auto row = offline ? offline->outbox().get(client_txn_id) : std::nullopt;
  // Only a pending row may be edited; one that is being sent or has gone would no longer match
  // what the server holds.
  if (!row || row->status != "pending") {
    show_status("That invoice is no longer waiting to be sent.", 5);
    return;
  }
  document.settings = repo.settings();
  document.allowed_features = repo.allowed_features();
  document.load_payload(row->payload);
  // An id left from another sale must not go out with this row.
  _forget_taken_back();
  // This link is what sends the next save back to the queue through _should_queue.
  _queued_txn = client_txn_id;
  _queued_slip = row->offline_no;
  _show_loaded_invoice();
  header->invoice_no->setText(
      to_qt((_queued_slip.empty() ? std::string("offline") : _queued_slip) + "  (queued)"));
  show_status(to_qt("Editing queued invoice " + _queued_slip + "."), 6);
  focus_scan();
}

// Id and slip are cleared together, since the slip only labels the row the id names. From then on
// a save follows the connection again.
void MainWindow::_forget_queued_row() {
  _queued_txn.clear();
  _queued_slip.clear();
}

// The three values describe one attempt and mean nothing apart, so they are cleared as a set.
void MainWindow::_forget_taken_back() {
  _taken_back_txn.clear();
  _taken_back_fingerprint.clear();
  _taken_back_unknown = false;
}

}  // namespace kova
