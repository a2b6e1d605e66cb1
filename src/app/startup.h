#pragma once
// The till's one entry point: sign-in, local stores, terminal code, bootstrap, then the
// screen; it owns the cache and the outbox for the whole run and closes them at the end.
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "rules/json.h"

class QWidget;

namespace kova {

class ApiClient;
class OfflineController;
class Repository;
class Settings;
class TillJournal;

// What one pass of the sign-in dialog gave.
struct SignInResult {
  bool accepted = false;
  std::shared_ptr<ApiClient> client;
  Json session = Json::object();
};

// The points where start-up meets the operator and the screens; tests replace them.
struct StartupSeams {
  // Runs one sign-in dialog modally.
  std::function<SignInResult()> sign_in;
  // Shows a box with no parent; kind is "warning", "critical" or "information".
  std::function<void(const QString& kind, const QString& title, const QString& text)> show_box;
  // Builds the screen: "restaurant" for the restaurant screen, "pos" for the sale screen.
  // `journal` is the till's cash-up journal (null when it could not be opened).
  std::function<QWidget*(const std::string& app_mode, Repository& repository, Json& session,
                         OfflineController* controller, TillJournal* journal)>
      make_window;
  // Shows the window maximised and runs the event loop; returns its exit code.
  std::function<int(QWidget& window)> run_loop;
};

// The tenant key that binds the catalogue cache: business id, a colon, branch id.
std::string tenant_key(const Json& session);
// Why an offline sign-in cannot be used, or empty when it can.
QString offline_sign_in_problem(const Json& session, const Settings& settings);
// The terminal code for an online sign-in: asks the server, keeps the stored one on failure.
std::string claim_terminal_code(ApiClient& client, Settings& settings);

// The sequence over an existing application object.
int run_startup(StartupSeams seams);
// The real program: creates the application, names it, applies the theme, runs the sequence.
int run(int argc, char** argv);

}  // namespace kova
