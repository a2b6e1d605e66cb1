/*
 * Signs in to a small local server, loads its settings and opens a real sale window, to check that
 * sale types the user has no right to are left out of the type list. The server offers the return
 * types all the same, so it is the client that has to drop them. Login comes first, then
 * bootstrap, then the window, which takes the repository and the session details.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QComboBox>
#include <QTemporaryDir>
#include <thread>

#include "api/api_client.h"
#include "core/draft_store.h"
#include "core/repository.h"
#include "support/loopback_http.h"
#include "ui/sale/main_window.h"
#include "ui/sale/sale_header.h"

namespace kova {
namespace {

// A sales server whose user may sell but not take returns.
class NoReturnsServer : public kova::test::LoopbackHttp {
 public:
  NoReturnsServer() {
    // Wraps the data in the envelope shared by these replies and sets the CSRF cookie. The
    // handlers capture it by copy because they run after the constructor has returned.
    auto ok = [](httplib::Response& res, const Json& data) {
      res.set_header("Set-Cookie", "csrftoken=tok; Path=/");
      res.set_content(Json{{"ok", true}, {"data", data}}.dump(), "application/json");
    };
    server.Get("/sales/desktop-api/v1/ping/",
               [ok](const httplib::Request&, httplib::Response& res) {
                 ok(res, {{"pong", true}});
               });
    server.Post("/sales/desktop-api/v1/session/login/",
                [ok](const httplib::Request&, httplib::Response& res) {
                  // The branch label and the sub-tenant name return in the window title checked
                  // below.
                  ok(res, {{"username", "clerk"},
                           {"main_pos_business_id", 1},
                           {"pos_branch_id", 1},
                           {"branch", {{"label", "North"}}},
                           {"sub_tenant", {{"name", "Counter 2"}}}});
                });
    server.Get("/sales/desktop-api/v1/bootstrap/",
               [ok](const httplib::Request&, httplib::Response& res) {
                 // Four sale types are offered, two of them returns, but the allowed features hold
                 // only custom_rate_allow.
                 ok(res, Json::parse(R"({"settings": {}, "allowed_features": ["custom_rate_allow"],
        "banks": [{"id": 1, "name": "Cash in Hand"}], "cash_bank_id": 1, "order_bookers": [],
        "sale_types": [{"value": "cash", "label": "Cash"}, {"value": "credit", "label": "Credit"},
                       {"value": "cash_return", "label": "Cash Return"},
                       {"value": "credit_return", "label": "Credit Return"}],
        "rate_types": [{"value": "local_sale", "label": "Retail"}]})"));
               });
    server.Get("/sales/desktop-api/v1/invoice/next-no/",
               [ok](const httplib::Request&, httplib::Response& res) {
                 ok(res, {{"next_invoice_no", 5001}});
               });
    // Started last, so every route is in place before the first request.
    start();
  }
};

TEST(SaleWindowPermissions, AUserWithoutSaleReturnsSeesNoReturnTypes) {
  QTemporaryDir dir;
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  // Keeps settings written under this path out of the user's own configuration; the old value is
  // put back at the end.
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  NoReturnsServer server;
  ApiClient client(server.url(), 2, 5);
  client.login("clerk", "pw");
  Repository repo(client, nullptr);
  repo.bootstrap();
  DraftStore drafts(dir.path().toStdString());
  {
    // The inner block destroys the window before the configuration path is put back.
    MainWindow window(repo, client.session_info(), &drafts);
    QComboBox* types = window.parts().header->sale_type;
    // The two types left keep the order in which the server sent them.
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemData(0).toString(), "cash");
    EXPECT_EQ(types->itemData(1).toString(), "credit");
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8(
                  "KOVA \xE2\x80\x94 Sale Invoice   \xC2\xB7   North  \xC2\xB7  Counter 2"));
    // Gives background tasks time to end before the window goes.
    window.tasks().wait(3000);
  }
  qputenv("XDG_CONFIG_HOME", old);
}

}  // namespace
}  // namespace kova
