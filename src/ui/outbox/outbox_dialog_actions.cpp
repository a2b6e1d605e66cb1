// The outbox window's actions. Server work runs on the task runner; progress from the
// worker thread reaches the dialog through a queued call that checks the dialog still
// exists, so closing it mid-send is safe.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "core/json_members.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/task_runner.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/outbox/outbox_dialog.h"
#include "ui/qt_text.h"
#include "ui/sale/save_texts.h"

namespace kova {

void OutboxDialog::_info(const QString& title, const QString& text, bool warning) {
  // The box is shown with show(), not exec(), so this returns at once with the box still open and
  // the calling action carries on. WA_DeleteOnClose frees it once the operator closes it.
  auto* box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, title,
                              text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
}

// Runs on the GUI thread up to submit(). The busy flag is set before the job is handed over, so a
// second click on any of the server actions returns at its first line until one of the two
// callbacks clears it.
void OutboxDialog::sync_all() {
  if (_busy) return;
  _set_busy(true, QString::fromUtf8("Sending\xE2\x80\xA6"));
  progress->setValue(0);
  OfflineController* controller = &_controller;
  // The worker holds this guarded pointer and the controller pointer, not the dialog itself. The
  // pointer is tested inside the queued call, which runs on qApp's thread, where the dialog is
  // also destroyed, so it cannot vanish between the test and the emit.
  QPointer<OutboxDialog> self(this);
  auto report = [self](int current, int total, const std::string& message) {
    const QString text = to_qt(message);
    QMetaObject::invokeMethod(
        qApp,
        [self, current, total, text] {
          if (self) emit self->progress_reported(current, total, text);
        },
        Qt::QueuedConnection);
  };
  _runner.submit(
      this, [controller, report] { return controller->sync_all(report); },
      [this](PushResult result) {
        progress->setVisible(false);
        reload();
        _set_busy(false, to_qt(result.summary()));
      },
      [this](std::exception_ptr error) {
        progress->setVisible(false);
        reload();
        _set_busy(false, to_qt("Send failed: " + error_message(error)));
      });
}

// Settles the rows in state "unknown", which try_again() refuses to requeue. Success and failure
// both reload, since some rows may have changed before an error was thrown.
void OutboxDialog::check_unresolved() {
  if (_busy) return;
  _set_busy(true, QString::fromUtf8("Checking with the server\xE2\x80\xA6"));
  OfflineController* controller = &_controller;
  _runner.submit(
      this, [controller] { return controller->settle_unknown(); },
      [this](SettleResult result) {
        reload();
        _set_busy(false, to_qt(result.summary()));
      },
      [this](std::exception_ptr error) {
        reload();
        _set_busy(false, to_qt("Check failed: " + error_message(error)));
      });
}

void OutboxDialog::sync_row(const std::string& client_txn_id) {
  if (_busy) return;
  // The row is read afresh from the outbox, because the table may show an older state. One that
  // has gone or is already sent needs no server call, just a reload.
  const auto row = _controller.outbox().get(client_txn_id);
  if (!row || row->status == "sent") {
    reload();
    return;
  }
  const std::string slip = row->offline_no;
  _set_busy(true, to_qt("Syncing " + slip + "\xE2\x80\xA6"));
  OfflineController* controller = &_controller;
  _runner.submit(
      this, [controller, client_txn_id] { return controller->sync_one(client_txn_id); },
      [this, client_txn_id, slip](PushResult result) {
        std::string text = result.summary();
        // The summary speaks for the whole push, so the row is read again for a text of its own.
        // Slip A7 in state "sent" with invoice number 1042 gives "A7 sent — invoice 1042."; a
        // failed row with an error text gives that text. A row that is gone, sent with number 0 or
        // in another state keeps the summary.
        if (const auto now = _controller.outbox().get(client_txn_id)) {
          const long long number = now->invoice_no;
          const std::string& state = now->status;
          const std::string& error = now->last_error;
          if (state == "sent" && number)
            text = slip + " sent \xE2\x80\x94 invoice " + std::to_string(number) + ".";
          else if (state == "failed" && !error.empty())
            text = slip + " rejected: " + error;
        }
        reload();
        _set_busy(false, to_qt(text));
      },
      [this](std::exception_ptr error) {
        reload();
        _set_busy(false, to_qt("Sync failed: " + error_message(error)));
      });
}

void OutboxDialog::try_again() {
  const auto row = _selected();
  if (!row) return;
  const std::string& state = row->status;
  if (state == "sent") {
    _info("Already sent",
          QString("This invoice is already on the server as invoice %1.").arg(row->invoice_no));
    return;
  }
  // The outcome of the earlier attempt is not known, so requeueing here could create a second
  // invoice for one sale. check_unresolved() has to settle the row first.
  if (state == "unknown") {
    _info("Check first",
          "This one may already be on the server. Use 'Check unresolved' before sending it again, "
          "or it could be "
          "saved twice.",
          true);
    return;
  }
  _controller.outbox().requeue(row->client_txn_id);
  reload();
}

void OutboxDialog::edit_selected() {
  const auto row = _selected();
  if (!row || !_can_edit) return;
  if (row->status != "pending") {
    _info("Cannot edit",
          "Only an invoice still waiting to be sent can be edited. Once it is on the server, edit "
          "it there.");
    return;
  }
  // Set before accept(), because the opener reads it when the dialog closes. It stays empty on
  // every other way out.
  reopen_txn = row->client_txn_id;
  accept();
}

void OutboxDialog::discard_selected() {
  const auto row = _selected();
  if (!row || !_can_discard) return;
  if (row->status != "pending") {
    _info("Cannot discard", "Only an invoice still waiting to be sent can be discarded.");
    return;
  }
  // The handler below runs after this method has returned, so it captures its own copy of the id
  // instead of the local row.
  const std::string txn = row->client_txn_id;
  auto* box = new QMessageBox(
      QMessageBox::Question, "Discard invoice",
      to_qt("Discard " + row->offline_no + " for " + format_total(row->total_amount) +
            "?\n\nThis sale exists nowhere else. It will be gone."),
      QMessageBox::Yes | QMessageBox::No, this);
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  // Escape and closing the box count as No. The row can leave "pending" while the question is
  // open, so the answer of discard() decides, not the check made above.
  connect(box, &QMessageBox::finished, this, [this, box, txn](int) {
    if (box->clickedButton() != box->button(QMessageBox::Yes)) return;
    if (!_controller.discard(txn))
      status->setText(
          "Not discarded: the invoice is no longer waiting (it may be on its way to the server).");
    reload();
  });
  box->show();
}

}  // namespace kova
