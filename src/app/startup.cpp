/*
 * Runs the till from process start to exit code, as a loop in which each pass serves one signed-in
 * operator. run_startup fills the seams nobody supplied, then calls run_signed_in until a pass
 * ends without a sign-out. Within a pass the order matters: the session names the tenant that the
 * cache is opened for, the terminal code must be settled before the offline controller and the
 * journal are built with it, and the screen borrows all of these. Teardown therefore goes the
 * other way, with the window first and the stores last.
 */
#include "app/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "api/api_client.h"
#include "api/errors.h"
#include "app/screen_placeholder.h"
#include "core/cache.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/repository.h"
#include "core/session_cache.h"
#include "core/settings.h"
#include "core/task_runner.h"
#include "core/till_journal.h"
#include "core/update_note.h"
#include "platform/printing_platform.h"
#include "platform/system_update_platform.h"
#include "restaurant/restaurant_store.h"
#include "restaurant/restaurant_window.h"
#include "ui/login_dialog.h"
#include "ui/qt_text.h"
#include "ui/sale/main_window.h"
#include "ui/sign_out.h"
#include "ui/theme.h"

namespace kova {
namespace {

// Gives an id one spelling however the JSON carries it: 7, 7.0 and "7" all become "7", while a
// missing, null, empty or unusable value becomes "0". The result goes into the tenant key and the
// journal's file name, where a second spelling would look like another shop.
std::string id_text(const Json& session, const char* key) {
  if (!session.is_object()) return "0";
  auto it = session.find(key);
  if (it == session.end() || it->is_null()) return "0";
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // The cast drops the fraction; std::to_string on the double itself would give "7.000000".
    return v == 0 ? "0" : std::to_string(static_cast<long long>(v));
  }
  if (it->is_string()) {
    const std::string s = it->get<std::string>();
    return s.empty() ? "0" : s;
  }
  if (it->is_boolean()) return it->get<bool>() ? "1" : "0";
  return "0";
}

std::string upper_trimmed(const std::string& s) { return to_std(to_qt(s).trimmed().toUpper()); }

const char* const OFFLINE_QUEUE_TEXT =
    "The local queue could not be opened, so this till cannot take sales while the server is "
    "unreachable.\n\n"
    "It will work normally as long as the server is up.";
const char* const NO_TERMINAL_TEXT =
    "This till has not been given a terminal code yet, and the server could not be asked for "
    "one.\n\n"
    "Sales will still work while the server is reachable, but offline invoices cannot be numbered "
    "safely until "
    "it is.";

// How long the jobs of a closed screen may take to finish before the stores close.
constexpr int JOBS_AT_EXIT_WAIT_MS = 30000;

const char* const CERTIFICATE_OFFLINE_TEXT =
    "\n\nThis till now works offline: invoices are queued and sent once the server can be reached "
    "over a "
    "connection it can verify. Tell whoever looks after the server.";

// Fills only the empty seams, so a caller may replace one and keep the real behaviour of the
// others.
StartupSeams with_defaults(StartupSeams seams) {
  if (!seams.sign_in)
    seams.sign_in = [] {
      LoginDialog dialog;
      // An offline sign-in this till cannot use is refused in the dialog itself, which
      // says why and keeps what was typed.
      dialog.offline_check = [](const Json& session) {
        // Settings are loaded again at each check, so a change saved while the dialog is open
        // counts on the next try.
        return offline_sign_in_problem(session, Settings::load());
      };
      SignInResult result;
      result.accepted = dialog.exec() == QDialog::Accepted;
      if (result.accepted) {
        result.client = dialog.client();
        // Anything but an object becomes an empty one, because later steps look up and set keys in
        // the session.
        result.session = dialog.session().is_object() ? dialog.session() : Json::object();
      }
      return result;
    };
  if (!seams.show_box)
    seams.show_box = [](const QString& kind, const QString& title, const QString& text) {
      if (kind == "critical")
        QMessageBox::critical(nullptr, title, text);
      else if (kind == "warning")
        QMessageBox::warning(nullptr, title, text);
      else
        QMessageBox::information(nullptr, title, text);
    };
  if (!seams.make_window)
    seams.make_window = [](const std::string& app_mode, Repository& repository, Json& session,
                           OfflineController* controller, TillJournal* journal) -> QWidget* {
      if (app_mode == "restaurant") {
        // Created without a parent; run_signed_in takes ownership of the returned pointer and
        // deletes the screen before the stores close.
        auto* screen = new restaurant::RestaurantWindow(repository, session, controller);
        screen->set_journal(journal);
        return screen;
      }
      auto* screen = new MainWindow(repository, session, nullptr, controller);
      screen->set_journal(journal);
      return screen;
    };
  if (!seams.run_loop)
    seams.run_loop = [](QWidget& window) {
      window.showMaximized();
      return QApplication::exec();
    };
  return seams;
}

}  // namespace

// With business 7 and branch "3" this gives "7:3", and a session without ids gives "0:0".
// Cache::open empties a catalogue stored under a different key, so changing this format would wipe
// the products each till has saved.
std::string tenant_key(const Json& session) {
  return id_text(session, "main_pos_business_id") + ":" + id_text(session, "pos_branch_id");
}

// The switches are tested before the catalogue, so the operator is told of the setting that blocks
// the sign-in first. Both count as on when they were never saved.
QString offline_sign_in_problem(const Json& session, const Settings& settings) {
  if (!settings.get_bool("allow_offline", true))
    return "The server cannot be reached, and offline selling is switched off for this till.\n\n"
           "Turn on 'Keep selling when the server is unreachable' in Settings, or connect to the "
           "server.";
  if (!settings.get_bool("use_cache", true))
    return "The server cannot be reached, and this till does not keep a local copy of products and "
           "customers.\n\n"
           "Turn on the local copy in Settings, then sign in once while connected.";
  // Only looks: a session of another tenant, or one missing its ids, must not empty the
  // one catalogue this till can sell from.
  if (Cache::holds_products(config_dir(), tenant_key(session))) return {};
  return QString::fromUtf8(
      "The server cannot be reached, and this till has no saved products yet.\n\n"
      "Sign in once while connected \u2014 the catalogue downloads in the background \u2014 and "
      "offline sign-in "
      "will work after that.");
}

std::string claim_terminal_code(ApiClient& client, Settings& settings) {
  // Both codes are trimmed and put in upper case before they are compared, so a stored " t2 " and
  // a reply of "T2" count as equal and cause no save.
  const std::string stored = upper_trimmed(settings.get_string("terminal"));
  std::string claimed;
  try {
    const Json reply = client.claim_terminal(settings.device_id(), settings.hostname(), stored);
    // The key is tested before it is read, since operator[] on a const Json must not be given a
    // missing key. A reply of another shape leaves `claimed` empty, and the stored code is
    // returned.
    if (reply.is_object() && reply.contains("terminal") && reply["terminal"].is_string())
      claimed = upper_trimmed(reply["terminal"].get<std::string>());
  } catch (...) {
    return stored;  // any failure at all keeps the stored code and saves nothing
  }
  if (!claimed.empty() && claimed != stored) {
    settings["terminal"] = claimed;
    settings.save();
  }
  return claimed.empty() ? stored : claimed;
}

namespace {

// How one signed-in run of the screen ended.
struct ScreenRun {
  int code = 0;
  bool signed_out = false;  // the operator signed out: the sign-in dialog comes again
};

// One operator's run: sign-in, the stores of its tenant, the screen, the stores closed.
ScreenRun run_signed_in(const StartupSeams& seams) {
  // Sign-in loop: an offline sign-in is only let through when this till can sell offline.
  SignInResult signed_in;
  // Repeats the sign-in until it is cancelled, is online, or is offline and usable. The real
  // dialog already refuses unusable offline sign-ins, but a replaced sign_in seam may not.
  for (;;) {
    signed_in = seams.sign_in();
    // The empty result means code 0 and no sign-out, so cancelling the dialog ends the program
    // normally.
    if (!signed_in.accepted || !signed_in.client) return {};
    if (!signed_in.client->offline_login()) break;
    const QString problem = offline_sign_in_problem(signed_in.session, Settings::load());
    if (problem.isEmpty()) break;
    seams.show_box("warning", "Cannot sign in offline", problem);
  }

  bool offline_login = signed_in.client->offline_login();
  Settings settings = Settings::load();
  Json session = signed_in.session.is_object() ? signed_in.session : Json::object();
  std::shared_ptr<ApiClient> client = signed_in.client;

  // Declared before the repository, which receives the raw pointer, so the cache is destroyed
  // after it.
  std::unique_ptr<Cache> cache;
  if (settings.get_bool("use_cache", true)) {
    // Unsent restaurant work an earlier version left in cache.db is moved out first: opening
    // the catalogue for another tenant empties it.
    restaurant::RestaurantStore::keep_work_left_in_cache(config_dir());
    cache = std::make_unique<Cache>(config_dir());
    // A cache that will not open is dropped, and the repository then gets null, just as when the
    // local copy is switched off.
    if (!cache->open(tenant_key(session))) cache.reset();
  }

  Repository repository(*client, cache.get(), std::make_shared<SessionCache>());
  repository.set_trust_cache(settings.get_bool("trust_cache", false));
  repository.set_offline(offline_login);

  // The server can only be asked after an online sign-in; offline, the saved code is used and may
  // be empty, which is warned about further down.
  const std::string terminal = offline_login ? upper_trimmed(settings.get_string("terminal"))
                                             : claim_terminal_code(*client, settings);

  std::unique_ptr<Outbox> outbox;
  // Declared after the outbox it is given by reference, so it is destroyed first. It stays null
  // when offline selling is off or the queue did not open, and each later use tests for that.
  std::unique_ptr<OfflineController> controller;
  const bool allow_offline = settings.get_bool("allow_offline", true);
  if (allow_offline) {
    outbox = std::make_unique<Outbox>(config_dir());
    if (outbox->open()) {
      outbox->purge_old_sent();
      controller = std::make_unique<OfflineController>(*client, *outbox, terminal);
    } else {
      outbox.reset();
      seams.show_box("warning", "Offline mode unavailable", OFFLINE_QUEUE_TEXT);
    }
  }

  // Shared by the failed bootstrap and the normal end. A controller exists only if the outbox
  // opened.
  auto close_stores = [&] {
    if (cache) cache->close();
    if (controller && outbox) outbox->close();
  };

  try {
    repository.bootstrap();
  } catch (const ApiError& e) {
    seams.show_box(
        "critical", "Startup failed",
        "Signed in, but the terminal configuration could not be loaded:\n\n" + to_qt(e.message()));
    close_stores();
    // Code 1 with no sign-out makes run_startup return instead of showing the sign-in dialog
    // again.
    return {1, false};
  }
  // An online sign-in can still turn offline here, so the session mark, the controller's state and
  // the certificate warning below cover both cases.
  if (repository.bootstrap_from_cache()) offline_login = true;
  if (offline_login) {
    session["offline_login"] = true;
    if (controller) controller->note_reachable(false);
    // A refused certificate is not a network dropout: the operator is told before selling.
    const std::string certificate = client->certificate_problem();
    if (!certificate.empty())
      seams.show_box("warning", "Server certificate not verified",
                     to_qt(certificate) + CERTIFICATE_OFFLINE_TEXT);
  }
  if (terminal.empty() && allow_offline)
    seams.show_box("warning", "Terminal not assigned", NO_TERMINAL_TEXT);
  // The server's notice about the account (for example a subscription running out) is
  // shown once, readable, before the screen opens.
  if (auto w = session.find("expiry_warning");
      w != session.end() && w->is_string() && !w->get<std::string>().empty())
    seams.show_box("information", "Account notice", to_qt(w->get<std::string>()));

  // The till's own journal for the cash-up: one per business, branch and counter.
  std::unique_ptr<TillJournal> journal = std::make_unique<TillJournal>(
      TillJournal::file_for(config_dir(), id_text(session, "main_pos_business_id"),
                            id_text(session, "pos_branch_id"), terminal));
  if (journal->open()) {
    // The controller gets a raw pointer to the journal, which is why it is taken back before the
    // journal closes. The bank id is read only after bootstrap has succeeded.
    if (controller) controller->set_journal(journal.get(), repository.cash_bank_id());
  } else {
    seams.show_box("warning", "Cash-up unavailable",
                   "The till's cash-up journal could not be opened, so this till cannot say what "
                   "its drawer should hold:\n\n" +
                       to_qt(journal->last_error()) +
                       "\n\nSales still work and reach the server as usual.");
    journal.reset();
  }

  // Any value other than "restaurant" opens the sale screen, so make_window sees just two modes.
  const std::string screen =
      settings.get_string("app_mode", "pos") == "restaurant" ? "restaurant" : "pos";
  std::unique_ptr<QWidget> window(
      seams.make_window(screen, repository, session, controller.get(), journal.get()));
  ScreenRun run;
  run.code = window ? seams.run_loop(*window) : 0;
  // Read before the window is destroyed, because the sign-out mark lives on the window as a
  // property.
  run.signed_out = window && window->property(SIGNED_OUT_PROPERTY).toBool();
  window.reset();
  // The closed screen's runner did not wait for its jobs; they still use the stores.
  TaskRunner::wait_for_orphans(JOBS_AT_EXIT_WAIT_MS);
  // Detached while the journal is still open, so the controller is not left holding a pointer to a
  // closed one.
  if (controller) controller->set_journal(nullptr, 0);
  if (journal) journal->close();
  close_stores();
  return run;
}

}  // namespace

int run_startup(StartupSeams given) {
  const StartupSeams seams = with_defaults(std::move(given));
  make_config_private();
  if (const auto note = take_update_note())
    seams.show_box("warning", "Update rolled back", to_qt(*note));
  // Each pass builds its stores from nothing, so the next operator may belong to another tenant.
  // The exit code of a signed-out run is dropped.
  for (;;) {
    const ScreenRun run = run_signed_in(seams);
    if (!run.signed_out) return run.code;
  }
}

int run(int argc, char** argv) {
  // Qt needs the application object before any widget, and the theme and both platforms are set
  // before run_startup can show its first dialog.
  QApplication app(argc, argv);
  QApplication::setApplicationName(APP_NAME);
  QApplication::setOrganizationName(ORG_NAME);
  theme::apply(app);
  install_printing_platform();
  install_update_platform(make_system_update_platform());
  return run_startup({});
}

}  // namespace kova
