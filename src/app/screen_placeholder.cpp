#include "app/screen_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "api/api_client.h"
#include "core/offline_controller.h"
#include "core/repository.h"
#include "core/settings.h"
#include "ui/qt_text.h"
#include "ui/theme.h"

namespace kova {
namespace {
// Numbers are shown as their JSON text, so a username stored as 42 still appears. A missing key,
// another type or a map that is not an object gives an empty string, which the caller can test
// for.
QString text_of(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  auto it = map.find(key);
  if (it == map.end()) return {};
  if (it->is_string()) return to_qt(it->get<std::string>());
  if (it->is_number()) return QString::fromStdString(it->dump());
  return {};
}
}  // namespace

// The controller may be null; the repository is needed for the shop record and for its client's
// certificate state.
ScreenPlaceholder::ScreenPlaceholder(const std::string& app_mode, Repository& repository,
                                     const Json& session, OfflineController* controller,
                                     QWidget* parent)
    : QWidget(parent) {
  setWindowTitle(QString("%1 \u2014 %2")
                     .arg(APP_NAME, app_mode == "restaurant" ? "Restaurant" : "Sale invoice"));
  setObjectName("screenPlaceholder");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(40, 40, 40, 40);
  QFrame* panel = theme::card(this);
  auto* box = new QVBoxLayout(panel);
  box->setContentsMargins(28, 24, 28, 24);
  box->setSpacing(10);

  const Json shop = repository.shop();
  QString shop_name = text_of(shop, "name");
  if (shop_name.isEmpty()) shop_name = "Your shop";

  auto* title = new QLabel(shop_name, panel);
  title->setObjectName("h1");
  box->addWidget(title);
  auto* who = new QLabel(QString("Signed in as %1").arg(text_of(session, "username")), panel);
  who->setObjectName("muted");
  box->addWidget(who);

  // The object test comes first because value() throws on any other JSON type. The label tells how
  // this person signed in, not whether the server can be reached now.
  const bool offline = session.is_object() && session.value("offline_login", false);
  auto* state = theme::pill(offline ? "Offline" : "Online", offline ? "warning" : "success", panel);
  state->setObjectName("connectionPill");
  auto* terminal =
      theme::pill(controller ? QString("Terminal %1").arg(to_qt(controller->terminal()))
                             : QString("No offline queue"),
                  "accent", panel);
  // Created without a parent; addLayout() below hands it over to the panel's layout.
  auto* pills = new QHBoxLayout;
  pills->addWidget(state);
  pills->addWidget(terminal);
  pills->addStretch(1);
  box->addLayout(pills);
  // Empty text means there is nothing to report, and then no line is added at all.
  const std::string certificate = repository.client().certificate_problem();
  if (!certificate.empty()) {
    auto* line = new QLabel(to_qt(certificate), panel);
    line->setObjectName("certificateProblem");
    line->setWordWrap(true);
    line->setStyleSheet(QString("color: %1;").arg(theme::DANGER));
    box->addWidget(line);
  }
  box->addWidget(theme::divider(true, panel));
  // Any mode other than "restaurant" gets the sale invoice wording, matching the choice made for
  // the window title.
  auto* note = new QLabel(
      app_mode == "restaurant"
          ? "The restaurant floor opens here. Its screen is not part of this version yet."
          : "The sale invoice screen opens here. It is not part of this version yet.",
      panel);
  note->setWordWrap(true);
  box->addWidget(note);
  // The stretch takes up spare height, keeping the lines together at the top of the panel.
  box->addStretch(1);
  outer->addWidget(panel);
}

}  // namespace kova
