// Terminal codes and offline slip numbering.
#include <httplib.h>

#include <cctype>

#include "app_context.h"
#include "core/sqlite_db.h"
#include "dev_store.h"
#include "http_util.h"
#include "invoice_service.h"
#include "route_table.h"
#include "routes.h"

namespace kova::devserver {
namespace {

// A, B, ... Z, AA, AB, ...
std::string _code_for(int n) {
  // Counts in base 26 without a zero digit, which is why n is raised first and lowered again at
  // each step. For n = 26, 27 gives 'A' and leaves 1, which gives another 'A', so the code is AA.
  // Letters come out last first and are therefore inserted at the front.
  std::string s;
  for (++n; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

// Accepts 1 to 8 capitals or digits. Lower case fails here, so the caller must raise the text
// first.
bool _valid_code(const std::string& c) {
  if (c.empty() || c.size() > 8) return false;
  for (unsigned char ch : c) {
    if (!std::isupper(ch) && !std::isdigit(ch)) return false;
  }
  return true;
}

bool _taken(SqliteDb& db, const std::string& code) {
  SqliteStmt st = db.prepare("SELECT 1 FROM terminals WHERE code = ?");
  st.bind(1, code);
  return st.step();
}

// Gives a device its terminal code. A device that already has one gets the same code back with
// "new" false, and its preferred code and hostname are then ignored, so repeating a claim changes
// nothing.
Json _claim(AppContext& app, const Json& body) {
  const std::string device = member_text(body, "device_id");
  if (device.empty()) throw bad_request("Member device_id is missing.");
  if (device.size() > 100) throw bad_request("Member device_id is too long.");
  const std::string hostname = member_text(body, "hostname");
  std::string preferred = member_text(body, "preferred");
  for (auto& ch : preferred) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Held until return, so that the search for a free code and the insert form one step. Otherwise
  // two devices claiming together could both find the same code free.
  auto guard = app.store.lock();
  SqliteDb& db = app.store.db();
  SqliteStmt st = db.prepare("SELECT code FROM terminals WHERE device_id = ?");
  st.bind(1, device);
  if (st.step()) return {{"terminal", st.text(0)}, {"device_id", device}, {"new", false}};
  std::string code;
  // A preferred code that is malformed or in use is not an error. The device gets the first free
  // generated code instead: with A and B taken, a wish for "till-1" fails on the hyphen and yields
  // C.
  if (_valid_code(preferred) && !_taken(db, preferred)) {
    code = preferred;
  } else {
    for (int n = 0; code.empty(); ++n) {
      if (!_taken(db, _code_for(n))) code = _code_for(n);
    }
  }
  SqliteStmt ins = db.prepare(
      "INSERT INTO terminals(device_id, code, hostname, claimed_at) VALUES (?, ?, ?, ?)");
  ins.bind(1, device).bind(2, code).bind(3, hostname).bind(4, now_unix());
  if (!ins.run()) throw std::runtime_error(db.last_error());
  return {{"terminal", code}, {"device_id", device}, {"new", true}};
}

}  // namespace

void add_offline_routes(httplib::Server& server, AppContext& app) {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  add_route(server, app, "POST", api_path("terminal/claim"), Access::Api,
            [&app](Req req, Res res, const Caller&) { send_ok(res, _claim(app, json_body(req))); });
  add_route(server, app, "GET", api_path("offline/next-seq"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              std::string terminal = query(req, "terminal");
              // Claimed codes are stored in capitals, so "b2" must become "B2" to count as the
              // same terminal.
              for (auto& ch : terminal)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
              const std::string day = query(req, "date");
              if (terminal.empty()) throw bad_request("Parameter terminal is missing.");
              // Checks the form only, six characters and all of them digits, before the text
              // reaches the numbering.
              if (day.size() != 6 || day.find_first_not_of("0123456789") != std::string::npos) {
                throw bad_request("Parameter date must be six digits (yymmdd).");
              }
              send_ok(res, {{"next_seq", InvoiceService(app.store).next_slip_seq(terminal, day)},
                            {"terminal", terminal},
                            {"date", day}});
            });
  add_route(server, app, "GET", api_path("offline/lookup"), Access::Api,
            [&app](Req req, Res res, const Caller&) {
              send_ok(res, InvoiceService(app.store).lookup(query(req, "client_txn_id"),
                                                            query(req, "offline_no")));
            });
}

}  // namespace kova::devserver
