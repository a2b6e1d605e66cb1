// The window's save paths: the checks before a save, the server save with its transaction
// id, the queue save under an offline slip number, and the editing of a waiting outbox row.
// Nothing here clears the invoice on screen until the server or the outbox has it.
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <utility>

#include "api/errors.h"
#include "core/draft_store.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/repository.h"
#include "rules/num.h"
#include "ui/qt_text.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_footer.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/save_texts.h"

namespace kova {
namespace {

QString first_six(const std::vector<std::string>& lines) {
  QStringList out;
  for (std::size_t i = 0; i < lines.size() && i < 6; ++i) out << to_qt(lines[i]);
  return out.join("\n");
}

}  // namespace

void MainWindow::_ask(const QString& title, const QString& text, bool yes_default,
                      std::function<void(bool)> answer) {
  auto* box =
      new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
  box->setDefaultButton(yes_default ? QMessageBox::Yes : QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  connect(box, &QMessageBox::finished, this, [box, answer = std::move(answer)](int) {
    answer(box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->show();
}

void MainWindow::_enter_saving(bool saving) {
  _saving = saving;
  footer->save->setEnabled(!saving);
  if (saving)
    footer->save->setText(QString::fromUtf8("Saving\xE2\x80\xA6"));
  else
    footer->save->setText(document.is_return() ? "Save Return   Ctrl+S" : "Save   Ctrl+S");
}

void MainWindow::save_invoice() {
  if (_saving) return;
  document.recalc();
  const auto problems = document.problems();
  if (!problems.empty()) {
    _box(QMessageBox::Warning, "Cannot save", first_six(problems));
    return;
  }
  auto proceed = [this] {
    emit save_requested();
    // One id for the invoice on screen until it is saved: an attempt whose answer was
    // lost may have reached the server, and sending it again under the same id (or
    // queueing it under that id) can never make a second invoice. After such an attempt
    // Save asks the server first, so the cashier learns whether it got through; when the
    // server still cannot be reached the sale is queued under that same id.
    const bool retry = offline && !_pending_txn_id.empty() && _queued_txn.empty() &&
                       !offline->forced() && !document.is_editing();
    if (!retry && _should_queue()) {
      _save_to_queue();
      return;
    }
    if (_pending_txn_id.empty()) _pending_txn_id = Repository::new_txn_id();
    _retry_attempt = retry && offline->offline();
    _send_save(false);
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

bool MainWindow::_should_queue() const {
  if (!offline) return false;
  if (!_queued_txn.empty()) return true;
  return offline->offline();
}

void MainWindow::_save_to_queue() {
  if (document.is_editing()) {
    _box(QMessageBox::Warning, "Not available offline",
         "This invoice is already on the server. Editing it needs the server, so it has to wait "
         "until the "
         "connection is back.");
    return;
  }
  if (!OfflineController::can_do_offline("create", document.saletype)) {
    _box(QMessageBox::Warning, "Not available offline",
         to_qt("'" + document.saletype + "' cannot be created without the server.") +
             "\n\nOffline the till can do cash and credit sales, and returns without an original "
             "invoice.");
    return;
  }
  if (document.is_return() && document.ref_sale_invoice != 0) {
    _box(QMessageBox::Warning, "Not available offline",
         "A return against a specific invoice needs that invoice's lines from the server. Clear "
         "the reference to "
         "take this as a plain return, or wait for the connection.");
    return;
  }
  const Json payload = document.to_stored_payload();
  std::string slip;
  try {
    if (!_queued_txn.empty()) {
      if (!offline->update_queued(_queued_txn, payload)) {
        _box(QMessageBox::Warning, "Changes not saved",
             to_qt(refused_replace_text(_queued_slip, offline->outbox().get(_queued_txn))));
        return;
      }
      const auto row = offline->outbox().get(_queued_txn);
      slip = row ? row_text(*row, "offline_no") : std::string();
    } else {
      slip = offline->queue_invoice(payload, document.tx(), _pending_txn_id).second;
    }
  } catch (const std::exception& e) {
    auto* box = new QMessageBox(
        QMessageBox::Critical, "Could not save",
        to_qt(std::string("The invoice could not be written to the local queue:\n\n") + e.what() +
              "\n\nDo not clear the screen \xE2\x80\x94 try again."),
        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return;
  }
  drafts->clear();
  _forget_queued_row();
  _pending_txn_id.clear();
  _last_saved.reset();
  show_status(to_qt("Saved offline as " + slip + ". It will go to the server automatically."), 10);
  _refresh_queue_label();
  _probe_reconnect();
  if (auto_print) print_offline_slip(slip, payload);
  show_last_invoice(slip);
  new_invoice();
}

void MainWindow::_send_save(bool confirm_duplicate) {
  _enter_saving(true);
  const Json payload = document.to_payload();
  _pending_print_payload = payload;
  Repository* r = &repo;
  const std::string txn = _pending_txn_id;
  const std::optional<long long> editing = document.invoice_no;
  const long long ref = document.ref_sale_invoice;
  const std::string temp =
      document.temp_invoice_id ? std::to_string(document.temp_invoice_id) : std::string();
  runner.submit(
      this,
      [r, payload, txn, editing, ref, temp, confirm_duplicate] {
        if (editing) return r->update_invoice(*editing, payload, txn, confirm_duplicate, ref);
        return r->save_invoice(payload, txn, confirm_duplicate, ref, temp);
      },
      [this](Json data) { _save_done(data); },
      [this](std::exception_ptr error) { _save_failed(error); });
}

void MainWindow::_save_done(const Json& data) {
  _enter_saving(false);
  const Json number_json = data.is_object() ? data.value("invoice_no", Json()) : Json();
  const long long number = _int(number_json);
  const bool replayed = data.is_object() && truthy(data.value("replayed", Json(false)));
  const std::string shown = std::to_string(number);
  drafts->clear();
  show_status(
      to_qt(replayed ? "Invoice " + shown +
                           " was already saved \xE2\x80\x94 the earlier attempt did get through."
                     : "Invoice " + shown + " saved."),
      8);
  _last_saved = std::make_pair(number, document.saletype);
  Json receipt = _pending_print_payload ? *_pending_print_payload : document.to_payload();
  if (number) receipt["invoice_no"] = number;
  if (_is_blank(receipt.value("saletype", Json()))) receipt["saletype"] = document.saletype;
  _last_print_payload = receipt;
  if (auto_print && number) print_invoice(number, document.saletype, true, receipt);
  _pending_txn_id.clear();
  _pending_print_payload.reset();
  show_last_invoice(number ? shown : std::string());
  new_invoice();
  QTimer::singleShot(0, this, [this] { push_queue(); });
}

void MainWindow::_save_failed(const std::exception_ptr& error) {
  _enter_saving(false);
  if (std::exchange(_retry_attempt, false) && is_offline_error(error)) {
    _save_to_queue();
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    if (e.code() == "possible_duplicate") {
      _ask("Possible duplicate", to_qt(e.message()) + "\n\nSave it anyway?", false,
           [this](bool yes) {
             if (yes && !_saving) _send_save(true);
             if (!yes) show_status(NOT_SAVED_TEXT, 8);
             focus_scan();
           });
      return;
    }
    if (e.code() == "timeout") {
      _box(QMessageBox::Warning, "No reply",
           "The server did not answer in time.\n\nThe invoice may already be saved. Press Save "
           "again \xE2\x80\x94 it "
           "will not create a duplicate.");
      return;
    }
  } catch (...) {
  }
  _report(error);
}

void MainWindow::_load_queued(const std::string& client_txn_id) {
  const auto row = offline ? offline->outbox().get(client_txn_id) : std::nullopt;
  if (!row || row_text(*row, "status") != "pending") {
    show_status("That invoice is no longer waiting to be sent.", 5);
    return;
  }
  document.settings = repo.settings();
  document.allowed_features = repo.allowed_features();
  document.load_payload(row->value("payload", Json::object()));
  _pending_txn_id.clear();
  _queued_txn = client_txn_id;
  _queued_slip = row_text(*row, "offline_no");
  model.rebuild_columns();
  table->apply_column_widths();
  model.refresh();
  _push_header();
  _refresh_totals();
  header->invoice_no->setText(
      to_qt((_queued_slip.empty() ? std::string("offline") : _queued_slip) + "  (queued)"));
  show_status(to_qt("Editing queued invoice " + _queued_slip + "."), 6);
  focus_scan();
}

void MainWindow::_forget_queued_row() {
  _queued_txn.clear();
  _queued_slip.clear();
}

}  // namespace kova
