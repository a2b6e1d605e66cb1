// The window's connection machinery: the heartbeat, the connection and queue pills, forced
// offline mode, pushing the outbox, the catalogue sync, the draft autosave and its restore
// offer, and the questions asked before the window closes. Nothing here waits on the
// network; failures only reach the status bar or a pill.
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "core/cache.h"
#include "core/clock.h"
#include "core/draft_store.h"
#include "core/json_members.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/repository.h"
#include "core/sync_engine.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "ui/connection_monitor.h"
#include "ui/qt_text.h"
#include "ui/sale/item_table_view.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_header.h"
#include "ui/sale/sale_sessions.h"
#include "ui/sale/save_texts.h"
#include "ui/sign_out.h"
#include "ui/theme.h"

namespace kova {
namespace {

QTimer* every(QObject* owner, int ms, std::function<void()> fn) {
  auto* timer = new QTimer(owner);
  timer->setInterval(ms);
  QObject::connect(timer, &QTimer::timeout, owner, std::move(fn));
  timer->start();
  return timer;
}

}  // namespace

void MainWindow::_start_timers() {
  runner.on_connectivity = [this](bool online) { on_network_result(online); };
  _autosave_timer = every(this, AUTOSAVE_MS, [this] { write_draft(); });
  ConnectionMonitor::Timings timings;
  timings.heartbeat_ms = HEARTBEAT_MS;
  timings.probe_first_ms = RECONNECT_FIRST_MS;
  timings.probe_longest_ms = RECONNECT_MAX_MS;
  timings.push_every_ms = offline ? PUSH_EVERY_MS : 0;
  timings.sync_every_ms = SYNC_EVERY_MS;
  ConnectionMonitor::CacheTexts texts;
  texts.syncing = QString::fromUtf8("Syncing catalogue\xE2\x80\xA6");
  texts.not_cached = "Catalogue not cached";
  _monitor = new ConnectionMonitor(repo, runner, timings, texts, status.cache, this);
  auto& hooks = _monitor->hooks;
  // A save in flight is traffic of its own, and the catalogue syncs after it.
  hooks.may_heartbeat = [this] { return _sessions->in_flight() == 0; };
  hooks.may_sync = [this] { return _sessions->in_flight() == 0; };
  hooks.wants_probe = [this] { return offline && offline->offline() && !offline->forced(); };
  // A ping's answer reaches `on_network_result` through the runner's report, which leaves
  // out answers older than one already reported.
  hooks.push = [this] {
    if (!offline->offline()) push_queue(false);
  };
  hooks.synced = [this](const SyncResult& result) {
    show_status(to_qt(SyncEngine::summary(result)), result.ok() ? 6 : 8);
  };
  hooks.sync_failed = [this](const std::string& error) {
    show_status(to_qt("Catalogue sync failed: " + error), 8);
  };
  _monitor->start(repo.cache() && !session.value("offline_login", false));
  if (offline) {
    long long minutes = local_settings.get_int("offline_first_sync_minutes", 30);
    if (minutes <= 0) minutes = 30;
    _offline_sync_timer = every(this, static_cast<int>(std::max(1LL, minutes) * 60000),
                                [this] { _offline_mode_sync(); });
    QTimer::singleShot(200, this, [this] {
      OfflineController* c = offline;
      runner.submit(
          this, [c] { return c->prime_sequence(); }, [this](long long) { _refresh_queue_label(); },
          [this](std::exception_ptr) { _refresh_queue_label(); });
    });
  }
  QTimer::singleShot(0, this, [this] { offer_draft_recovery(); });
  QTimer::singleShot(0, this, [this] { refresh_parked(); });
  _refresh_queue_label();
  _set_connection(offline ? !offline->offline() : true);
}

bool MainWindow::syncing() const { return _monitor && _monitor->syncing(); }

void MainWindow::on_network_result(bool online) {
  _monitor->note_activity();
  _set_connection(online);
}

void MainWindow::_set_connection(bool observed) {
  if (observed && session.is_object() && session.contains("offline_login")) {
    session.erase("offline_login");
    QTimer::singleShot(1500, this, [this] { sync_catalogue(true); });
  }
  bool online = observed;
  if (offline) {
    online = !offline->note_reachable(observed);
    if (online && !_pushing) QTimer::singleShot(0, this, [this] { push_queue(); });
  }
  // Sales that could not be queued wait for the server; one real answer sends them.
  if (online && observed && _sessions) _sessions->retry_waiting();
  _monitor->schedule_probe(online != _was_online);
  if (online && !_was_online) QTimer::singleShot(2000, this, [this] { sync_catalogue(true); });
  _was_online = online;
  repo.set_offline(offline ? offline->offline() : !observed);
  if (offline && offline->forced())
    theme::set_pill(status.connection_pill, QString::fromUtf8("Offline \xC2\xB7 forced"),
                    "warning");
  else if (online)
    theme::set_pill(status.connection_pill, "Online", "success");
  else
    theme::set_pill(status.connection_pill,
                    QString::fromUtf8("Offline \xC2\xB7 invoices will queue"), "danger");
  header->new_customer->setEnabled(document.is_credit() && online);
}

// While the till believes it is offline a ping goes out after 2 s, then 4, 8, … up to a
// minute, so a queued sale reaches the server within seconds of its return even when the
// shop is quiet. Any observation that the server is back stops it.
void MainWindow::probe_reconnect() { _monitor->probe_now(); }

void MainWindow::toggle_forced_offline() {
  if (!offline) return;
  const bool forced = !offline->forced();
  offline->set_forced(forced);
  if (!forced) offline->note_reachable(true);
  _set_connection(!offline->offline());
  Settings saved = Settings::load();
  saved["offline_first"] = forced;
  saved.save();
  local_settings["offline_first"] = forced;
  show_status(
      forced ? "Offline Mode on. Invoices will queue here until you switch back to Online Mode."
             : "Online Mode restored.",
      6);
  focus_scan();
}

void MainWindow::_offline_mode_sync() {
  if (!offline || !offline->forced()) return;
  if (Settings::load().get_string("offline_first_sync", "manual") == "interval") push_queue(true);
}

void MainWindow::push_queue(bool force) {
  if (!offline || _pushing) return;
  if (offline->offline() && !force) return;
  if (offline->outbox().pending(1).empty()) return;
  _pushing = true;
  OfflineController* c = offline;
  runner.submit(
      this, [c] { return c->push(); },
      [this](PushResult result) {
        _pushing = false;
        _refresh_queue_label();
        if (result.sent || result.unknown || result.failed) show_status(to_qt(result.summary()), 8);
        if (result.unknown || result.failed) status.queue_pill->setToolTip(to_qt(result.summary()));
      },
      [this](std::exception_ptr error) {
        _pushing = false;
        _refresh_queue_label();
        show_status(to_qt("Queue send failed: " + error_message(error)), 8);
      });
}

void MainWindow::_refresh_queue_label() {
  if (!offline) return;
  const QueuePill pill = queue_pill(offline->outbox().counts());
  status.queue_pill->setVisible(!pill.text.empty());
  theme::set_pill(status.queue_pill, to_qt(pill.text), pill.danger ? "danger" : "warning");
}

void MainWindow::sync_catalogue(bool force) { _monitor->sync_catalogue(force); }

void MainWindow::write_draft() {
  if (!document.has_content()) return;
  _pull_header();
  const Json payload = document.to_stored_payload();
  // An unchanged invoice is not written again: each write forces the disk twice.
  const std::string text = payload.dump() + "|" + std::to_string(document.invoice_no.value_or(0)) +
                           "|" + std::to_string(document.temp_invoice_id) + "|" +
                           std::to_string(document.ref_sale_invoice) + "|" + _queued_txn + "|" +
                           _taken_back_txn;
  if (text == _last_draft_text) return;
  if (drafts->save(payload, document.invoice_no, document.temp_invoice_id,
                   document.ref_sale_invoice, _queued_txn, _taken_back_txn,
                   _taken_back_fingerprint))
    _last_draft_text = text;
}

void MainWindow::offer_draft_recovery() {
  const std::optional<Json> draft = drafts->load();
  if (!draft) return;
  const QString text = "An invoice was left unfinished:\n\n    " +
                       to_qt(DraftStore::describe(*draft)) + "\n\nRestore it?";
  _ask("Unfinished invoice", text, true, [this, record = *draft](bool yes) {
    if (!yes) {
      drafts->clear();
      focus_scan();
      return;
    }
    // A sale given back meanwhile (a refusal found at start-up) is parked first, never
    // replaced.
    _keep_screen_then("Restore unfinished invoice", [this, record] { _restore_draft(record); });
  });
}

void MainWindow::_restore_draft(const Json& record) {
  document.settings = repo.settings();
  document.allowed_features = repo.allowed_features();
  const Json number = record.value("invoice_no", Json());
  const std::string queued = text_member(record, "queued_txn");
  if (!queued.empty() && offline) {
    // The draft was an edit of a waiting outbox row: edit that row again, never a copy.
    const auto row = offline->outbox().get(queued);
    if (row && row->status == "pending") {
      open_queued(queued);
      document.load_payload(record.value("sale", Json::object()));
      model.refresh();
      _push_header();
      _refresh_totals();
      show_status("Unfinished invoice restored.", 6);
      return;
    }
    drafts->clear();
    const std::string slip = row ? row->offline_no : std::string("The queued invoice");
    _box(QMessageBox::Information, "Unfinished invoice",
         to_qt(slip +
               (row ? " has already been sent to the server (or is no longer waiting)"
                    : " is no longer in the queue") +
               ", so the unfinished changes to it were not restored and nothing new was queued."));
    return;
  }
  const long long saved_no = _int(number);
  document.load_payload(record.value("sale", Json::object()),
                        saved_no ? std::optional<long long>(saved_no) : std::nullopt);
  document.temp_invoice_id = _int(record.value("temp_invoice_id", Json(0)));
  document.ref_sale_invoice = _int(record.value("ref_sale_invoice", Json(0)));
  // A sale whose earlier attempt may have reached the server is saved under that same id.
  _taken_back_txn = text_member(record, "client_txn_id");
  _taken_back_fingerprint = text_member(record, "txn_fingerprint");
  _taken_back_unknown = !_taken_back_txn.empty();
  _show_loaded_invoice();
  _load_next_number();
  show_status("Unfinished invoice restored.", 6);
  focus_scan();
}

QString MainWindow::_leave_question(bool signing_out) const {
  QStringList parts;
  if (document.has_content()) parts << "This invoice has unsaved items.";
  if (offline) {
    const auto counts = offline->outbox().counts();
    const auto find = [&counts](const char* key) {
      const auto it = counts.find(key);
      return it == counts.end() ? std::int64_t{0} : it->second;
    };
    const std::string unsent =
        unsent_question(find("pending"), offline->outbox().pending_total(), find("unknown"));
    if (!unsent.empty()) parts << to_qt(unsent);
  }
  if (const int waiting = _sessions->waiting())
    parts << QString(
                 "%1 checked-out sale(s) are not saved yet (waiting for the server or for "
                 "you); they come back at the next start.")
                 .arg(waiting);
  // Signing out is asked even with nothing open: one key press must not end a shift's work.
  if (parts.isEmpty() && !signing_out) return {};
  QString text = parts.join("\n\n");
  if (signing_out)
    return text.isEmpty() ? "Sign out of this till?"
                          : text + (text.endsWith("?") ? "" : " Sign out anyway?");
  return text.endsWith("?") ? text : text + " Close anyway?";
}

bool MainWindow::confirm_leave() {
  const QString text = _leave_question(false);
  if (text.isEmpty()) return true;
  QMessageBox box(QMessageBox::Question, "Close", text, QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void MainWindow::sign_out() {
  if (_signing_out) return;  // already asked, or already waiting for the sales being saved
  _signing_out = true;
  _ask("Sign out", _leave_question(true), false, [this](bool yes) {
    if (!yes) {
      _signing_out = false;
      focus_scan();
      return;
    }
    // The cashier agreed to drop what is on screen; sales being saved finish first.
    if (document.has_content()) {
      drafts->clear();
      new_invoice();
    }
    _leave_confirmed = true;
    close();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!_leave_confirmed || document.has_content()) {
    if (!confirm_leave()) {
      event->ignore();
      return;
    }
    if (document.has_content()) drafts->clear();
    _leave_confirmed = true;
  }
  // Sales being saved finish first (the window closes by itself once they have); a second
  // close does not wait: they are on disk and are finished at the next start.
  if (const int sending = _sessions->in_flight(); sending > 0 && !_closing_now) {
    _closing_now = true;
    event->ignore();
    show_status(QString::fromUtf8("Finishing %1 sale(s) being saved, then closing\xE2\x80\xA6 "
                                  "(close again to leave now; they finish at the next start)")
                    .arg(sending),
                30);
    return;
  }
  qApp->removeEventFilter(this);
  if (_signing_out) setProperty(SIGNED_OUT_PROPERTY, true);
  event->accept();
  QMainWindow::closeEvent(event);
}

}  // namespace kova
