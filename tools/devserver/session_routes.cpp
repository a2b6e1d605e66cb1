// Sign-in, ping and the bootstrap of the demo tenant.
#include <httplib.h>

#include <QDateTime>

#include "app_context.h"
#include "catalogue_seed.h"
#include "core/clock.h"
#include "dev_store.h"
#include "http_util.h"
#include "route_table.h"
#include "routes.h"
#include "session_registry.h"
#include "user_directory.h"

namespace kova::devserver {
namespace {

// Local time with its UTC offset. Qt's zzz gives three fraction digits and the added "000" pads
// them to six. The sign is written separately from the absolute offset, so -12600 seconds becomes
// "-03:30" and not "-3:-30".
std::string _server_time() {
  const QDateTime t = Clock::current().now();
  const int off = t.offsetFromUtc();
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", off < 0 ? '-' : '+', std::abs(off) / 3600,
                (std::abs(off) % 3600) / 60);
  return (t.toString("yyyy-MM-ddTHH:mm:ss.zzz") + "000").toStdString() + zone;
}

Json _choices_branches(const DemoUser& u) {
  Json out = Json::array();
  for (const auto& b : u.branches) out.push_back({{"branch_id", b.branch_id}, {"label", b.label}});
  return out;
}

Json _choices_counters(const Branch& b) {
  Json out = Json::array();
  for (const auto& c : b.counters)
    out.push_back({{"sub_tenant_id", c.sub_tenant_id}, {"name", c.name}});
  return out;
}

// Answers in one request or not at all: nothing is kept between attempts, so a client told to
// choose a branch or counter must send the name and password again with the chosen id. An id of 0,
// also the default when the member is absent, means "not chosen". The session is created only
// after every check has passed.
void _login(AppContext& app, const httplib::Request& req, httplib::Response& res) {
  const Json body = json_body(req);
  const std::string username = member_text(body, "username");
  const std::string password = member_text(body, "password");
  const std::int64_t branch_id = member_int(body, "branch_id", 0);
  const std::int64_t sub_tenant_id = member_int(body, "sub_tenant_id", 0);
  if (username.empty() || password.empty()) throw bad_request("Enter a user name and a password.");
  const DemoUser* user = app.users.find(username);
  // Check the password even for unknown users so both answers take the same time.
  const bool password_ok = app.users.password_matches(password);
  if (!user || !password_ok) {
    throw HttpError(400, "invalid_credentials", "Invalid user name or password.");
  }
  const Branch* branch = nullptr;
  // A user with one branch gets it without being asked; with several, the error carries the list
  // to choose from.
  if (branch_id == 0) {
    if (user->branches.size() > 1) {
      // Status 200 although it is thrown: the credentials were right and the client only has to
      // ask one more question.
      throw HttpError(200, "need_branch", "Choose a branch.",
                      {{"branches", _choices_branches(*user)}});
    }
    branch = &user->branches.front();
  } else {
    // Looked up among this user's own branches, so an id that belongs to another user's branch is
    // refused.
    branch = UserDirectory::branch(*user, branch_id);
    if (!branch)
      throw HttpError(400, "invalid_branch", "That branch is not available to this user.");
  }
  std::int64_t counter = 0;
  if (sub_tenant_id == 0) {
    // The flag decides, not the number of counters. Without it the branch's first counter is
    // taken, which is why a branch needs at least one.
    if (user->must_choose_counter) {
      throw HttpError(200, "need_sub_tenant", "Choose a counter.",
                      {{"sub_tenants", _choices_counters(*branch)}});
    }
    counter = branch->counters.front().sub_tenant_id;
  } else {
    // counter stays 0 unless the id is in the chosen branch. For the user "counters", branch 2
    // with counter 11 is refused, because 11 belongs to branch 1.
    for (const auto& c : branch->counters) {
      if (c.sub_tenant_id == sub_tenant_id) counter = c.sub_tenant_id;
    }
    if (counter == 0)
      throw HttpError(400, "invalid_sub_tenant", "That counter is not available in this branch.");
  }
  // last_seen is left unset here because create stamps it.
  Session s;
  s.username = user->username;
  s.branch_id = branch->branch_id;
  s.sub_tenant_id = counter;
  const std::string token = app.sessions.create(s);
  // The cookie has no expiry of its own, so a browser drops it when its session ends; until then
  // the registry's idle time decides whether the token still works.
  res.set_header("Set-Cookie",
                 std::string(SESSION_COOKIE) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax");
  send_ok(res, UserDirectory::session_map(*user, branch->branch_id, counter));
}

// The query must select the id first and the name second. With with_t_id the same number goes out
// under both "id" and "t_id".
Json _id_name_rows(SqliteDb& db, const std::string& sql, bool with_t_id) {
  Json out = Json::array();
  SqliteStmt st = db.prepare(sql);
  while (st.step()) {
    Json row = Json::object();
    row["id"] = st.int64(0);
    if (with_t_id) row["t_id"] = st.int64(0);
    row["name"] = st.text(1);
    out.push_back(row);
  }
  return out;
}

// Takes the store lock itself and holds it until it returns, so the settings, banks and bookers
// are all read under one lock. The remaining members are fixed values, apart from the shop and the
// server time.
Json _bootstrap(AppContext& app) {
  auto guard = app.store.lock();
  SqliteDb& db = app.store.db();
  Json b = Json::object();
  b["settings"] = app.store.settings();
  b["shop"] = demo_shop();
  b["allowed_features"] = {"edit_sale_bill",     "delete_sale_bill",
                           "sale_returns",       "custom_rate_allow",
                           "show_stock_in_sale", "show_purchase_price_in_sale"};
  b["banks"] = _id_name_rows(db, "SELECT id, name FROM banks ORDER BY id", true);
  b["cash_bank_id"] = 1;
  b["order_bookers"] = _id_name_rows(db, "SELECT id, name FROM bookers ORDER BY id", true);
  // Each inner pair of pairs becomes a JSON object, giving a list of {"value": ..., "label": ...}.
  b["sale_types"] = Json::array({{{"value", "cash"}, {"label", "Cash"}},
                                 {{"value", "credit"}, {"label", "Credit"}},
                                 {{"value", "cash_return"}, {"label", "Cash Return"}},
                                 {{"value", "credit_return"}, {"label", "Credit Return"}}});
  b["rate_types"] = Json::array({{{"value", "local_sale"}, {"label", "Retail"}},
                                 {{"value", "wholesale"}, {"label", "Wholesale"}},
                                 {{"value", "supplier"}, {"label", "Supplier"}},
                                 {{"value", "branches"}, {"label", "Branches"}},
                                 {{"value", "type_1"}, {"label", "Type 1"}},
                                 {{"value", "type_2"}, {"label", "Type 2"}},
                                 {{"value", "type_3"}, {"label", "Type 3"}},
                                 {{"value", "type_4"}, {"label", "Type 4"}},
                                 {{"value", "type_5"}, {"label", "Type 5"}}});
  b["default_invoice_template"] = "t1";
  b["invoice_templates"] = {"t1", "t2", "t3", "t4", "t5"};
  b["server_time"] = _server_time();
  return b;
}

}  // namespace

// The handlers keep a reference to app, so it must outlive the server.
void add_session_routes(httplib::Server& server, AppContext& app) {
  add_route(server, app, "POST", api_path("session/login"), Access::Public,
            [&app](const httplib::Request& req, httplib::Response& res, const Caller&) {
              _login(app, req, res);
            });
  // Public, so a client without a session gets a normal answer with "authenticated" false instead
  // of a refusal, and can read the server time before it signs in.
  add_route(server, app, "GET", api_path("ping"), Access::Public,
            [](const httplib::Request&, httplib::Response& res, const Caller& caller) {
              send_ok(res, {{"pong", true},
                            {"authenticated", caller.session.has_value()},
                            {"server_time", _server_time()}});
            });
  add_route(server, app, "GET", api_path("bootstrap"), Access::Api,
            [&app](const httplib::Request&, httplib::Response& res, const Caller&) {
              send_ok(res, _bootstrap(app));
            });
}

}  // namespace kova::devserver
