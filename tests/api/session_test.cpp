// Session behaviour over real HTTP: CSRF warm-up, silent re-login and replay, a single
// re-login under concurrent 401s, server switch, template page fetch.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "api/api_client.h"
#include "api/errors.h"
#include "api/restaurant_api.h"
#include "scripted_server.h"

namespace kova {
namespace {

using test::ScriptedServer;
using namespace std::chrono_literals;

// Relative endpoint names are sent below this prefix with a slash added at the end: "invoice/list"
// arrives as "/sales/desktop-api/v1/invoice/list/".
const std::string kPrefix = "/sales/desktop-api/v1/";

// A server with cookie sessions: ping sets "csrftoken", login sets "sessionid", and every
// other path answers 401 unless the request carries the current session.
class SessionServer {
 public:
  SessionServer() {
    server.set_handler([this](const httplib::Request& req, httplib::Response& res) {
      const std::string cookies = req.get_header_value("Cookie");
      // Tested first, so even the ping is refused. The login path is exempt: a re-login can
      // succeed while the replay after it still meets a 401.
      if (always_401 && req.path != kPrefix + "session/login/") {
        ScriptedServer::json(
            res, 401, R"({"ok": false, "code": "not_authenticated", "error": "Session expired."})");
      } else if (req.path == kPrefix + "ping/") {
        if (cookies.find("csrftoken=") == std::string::npos) {
          res.set_header("Set-Cookie", "csrftoken=tok123; Path=/");
        }
        ScriptedServer::json(res, 200, R"({"ok": true, "data": {"pong": true}})");
      } else if (req.path == kPrefix + "session/login/") {
        // Counted before the password is checked, so a refused sign-in counts too. The delay then
        // holds the login open while other requests get their 401.
        logins++;
        std::this_thread::sleep_for(login_delay);
        const Json body = Json::parse(req.body);
        if (body.value("password", "") != "secret") {
          ScriptedServer::json(
              res, 400, R"({"ok": false, "code": "bad_credentials", "error": "Wrong password."})");
          return;
        }
        // The cookie value names the generation: the first login gives "s1". When a test raises
        // the counter to 2, "s1" no longer matches and the next login hands out "s3".
        const std::string sid = "s" + std::to_string(++generation);
        res.set_header("Set-Cookie", "sessionid=" + sid + "; Path=/");
        ScriptedServer::json(
            res, 200,
            R"({"ok": true, "data": {"username": "ann", "main_pos_business_id": 7, "pos_branch_id": 2}})");
      } else if (cookies.find("sessionid=s" + std::to_string(generation.load())) ==
                 std::string::npos) {
        // Runs before the reply is filled in, so a test can block here to hold the 401 back.
        on_401();
        ScriptedServer::json(
            res, 401, R"({"ok": false, "code": "not_authenticated", "error": "Session expired."})");
      } else {
        ScriptedServer::json(res, 200, R"({"ok": true, "data": {"served": true}})");
      }
    });
  }

  ScriptedServer server;
  // The handler changes the counters on server threads while the test thread reads them, hence the
  // atomics.
  std::atomic<int> logins{0};
  std::atomic<int> generation{0};
  std::atomic<bool> always_401{false};
  // Not atomic, like on_401 below: the tests change both only while no request of theirs is
  // running.
  std::chrono::milliseconds login_delay{0};
  std::function<void()> on_401 = [] {};
};

TEST(Session, FirstUnsafeRequestFetchesTheCsrfTokenOnce) {
  SessionServer s;
  ApiClient client(s.server.url(), 2, 5);
  client.login("ann", "secret");
  client.post("temp/save", Json::object());
  const auto all = s.server.requests();
  // One ping serves two unsafe requests: the login triggers it, and the later POST finds the token
  // already there.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].method, "GET");
  EXPECT_EQ(all[0].path, kPrefix + "ping/");
  EXPECT_EQ(all[1].path, kPrefix + "session/login/");
  // Both POSTs. The ping at index 0 is left out because it was sent before a token existed.
  for (int i : {1, 2}) {
    EXPECT_EQ(all[i].header("X-CSRFToken"), "tok123");
    EXPECT_EQ(all[i].header("Referer"), s.server.url());
    EXPECT_EQ(all[i].header("X-KOVA-Client"), "kova-desktop");
    EXPECT_EQ(all[i].header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(all[i].header("Accept"), "application/json");
    EXPECT_EQ(all[i].header("Content-Type"), "application/json");
  }
  // An empty object travels as "{}", not as an empty body.
  EXPECT_EQ(all[2].body, "{}");
}

TEST(Session, PostWithoutAnyTokenGoesOutUnsigned) {
  ScriptedServer server;  // never sets a cookie
  ApiClient client(server.url(), 2, 5);
  client.post("customers/create", {{"name", "Bo"}});
  const auto all = server.requests();
  ASSERT_EQ(all.size(), 2u);
  // The ping is tried once. When it brings no cookie the POST still goes out, without a token and
  // without a Referer.
  EXPECT_EQ(all[0].path, kPrefix + "ping/");
  EXPECT_EQ(all[1].header("X-CSRFToken"), "");
  EXPECT_EQ(all[1].header("Referer"), "");
}

TEST(Session, ExpiredSessionSignsInOnceAndReplays) {
  SessionServer s;
  ApiClient client(s.server.url(), 2, 5);
  client.login("ann", "secret", 4, 0, false);
  // The generation goes from 1 to 2, so the client's "s1" is refused. The re-login moves it to 3,
  // and the replay passes with "s3".
  s.generation++;  // the server forgets the session
  EXPECT_EQ(client.get("invoice/list", {{"tx", "sale"}}), (Json{{"served", true}}));
  EXPECT_EQ(s.logins.load(), 2);
  const auto list = s.server.requests_to(kPrefix + "invoice/list/");
  // The refused request and its replay. The replay has to carry the original query as well.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].query.at("tx"), "sale");
  const auto logins = s.server.requests_to(kPrefix + "session/login/");
  // The whole body is compared: the re-login repeats the name, password and branch 4 of the first
  // sign-in, and the argument passed as 0 adds no key.
  EXPECT_EQ(Json::parse(logins.back().body),
            (Json{{"username", "ann"}, {"password", "secret"}, {"branch_id", 4}}));
  EXPECT_FALSE(client.offline_login());
}

TEST(Session, SecondUnauthorisedReplyIsNotRetried) {
  SessionServer s;
  ApiClient client(s.server.url(), 2, 5);
  client.login("ann", "secret", 0, 0, false);
  // The re-login still succeeds, so the count below reaches 2, but the replay is refused. That
  // second 401 goes to the caller instead of starting another round.
  s.always_401 = true;
  try {
    client.get("bootstrap");
    FAIL() << "no error";
  } catch (const AuthRequiredError& e) {
    EXPECT_EQ(e.message(), "Session expired.");
  }
  EXPECT_EQ(s.logins.load(), 2);
  EXPECT_EQ(s.server.requests_to(kPrefix + "bootstrap/").size(), 2u);
}

TEST(Session, PingNeverSignsIn) {
  SessionServer s;
  ApiClient client(s.server.url(), 2, 5);
  client.login("ann", "secret", 0, 0, false);
  s.always_401 = true;
  // Drops the requests of the sign-in, so the single one counted below is the ping itself: no
  // re-login and no replay.
  s.server.clear();
  EXPECT_THROW(client.ping(), AuthRequiredError);
  EXPECT_EQ(s.logins.load(), 1);
  EXPECT_EQ(s.server.requests().size(), 1u);
}

// Every first request is answered 401 only once all of them arrived, and the sign-in is
// slow, so every thread meets its 401 while one re-login is running.
TEST(Session, ConcurrentUnauthorisedRepliesMakeOneSignIn) {
  constexpr int kThreads = 6;
  SessionServer s;
  ApiClient client(s.server.url(), 2, 10);
  client.login("ann", "secret", 0, 0, false);
  s.generation++;
  s.login_delay = 600ms;
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  // A barrier: each refused request waits until all six are in. The count is not reset, so later
  // 401s pass straight through, and the 5 s limit keeps a missing thread from hanging the test.
  s.on_401 = [&] {
    std::unique_lock<std::mutex> lock(m);
    if (++arrived >= kThreads) cv.notify_all();
    cv.wait_for(lock, 5s, [&] { return arrived >= kThreads; });
  };
  s.server.clear();
  std::atomic<int> served{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      try {
        client.get("sync/lists");
        served++;
      } catch (const AuthRequiredError&) {
        refused++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s.logins.load(), 2);  // the first sign-in and exactly one re-login
  // Just the thread that runs the re-login gets its request replayed. The other five are told to
  // sign in instead of waiting for the result.
  EXPECT_EQ(served.load(), 1);
  EXPECT_EQ(refused.load(), kThreads - 1);
  // Six first attempts plus one replay make 7.
  EXPECT_EQ(s.server.requests_to(kPrefix + "sync/lists/").size(), kThreads + 1u);
  // The flag is cleared: a later 401 re-signs in again.
  s.on_401 = [] {};
  s.login_delay = 0ms;
  // The re-login above left the generation at 3. Raising it to 4 makes "s3" stale, and the third
  // login issues "s5".
  s.generation++;
  EXPECT_EQ(client.get("sync/lists"), (Json{{"served", true}}));
  EXPECT_EQ(s.logins.load(), 3);
}

TEST(Session, RestaurantCallsShareTheSessionAndReLogin) {
  SessionServer s;
  ApiClient client(s.server.url(), 2, 5);
  RestaurantApi restaurant(client);
  // Without credentials: no further request at all.
  try {
    restaurant.table_status(3);
    FAIL() << "no error";
  } catch (const AuthRequiredError& e) {
    // This text comes from the client. The server's own 401 says "Session expired.", so the
    // wording shows that the missing credentials were noticed locally.
    EXPECT_EQ(e.message(), "Please sign in again.");
  }
  EXPECT_EQ(s.server.requests().size(), 1u);

  client.login("ann", "secret", 0, 0, false);
  s.generation++;
  s.server.clear();
  EXPECT_EQ(restaurant.table_status(3), (Json{{"served", true}}));
  EXPECT_EQ(s.logins.load(), 2);
  // This path lies outside kPrefix, yet the call uses the same cookies, re-login and replay as the
  // desktop API.
  const auto calls = s.server.requests_to("/restaurant/sales/api/tables/3/status/");
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.method, "GET");
    EXPECT_EQ(call.header("X-CSRFToken"), "tok123");  // with every method, GET included
    EXPECT_EQ(call.header("Referer"), s.server.url());
    EXPECT_EQ(call.header("X-KOVA-Client"), "kova-desktop");
  }
}

TEST(Session, SwitchingServerDropsCookiesAndSessionButKeepsCredentials) {
  SessionServer first;
  SessionServer second;
  ApiClient client(first.server.url() + "/", 2, 5);
  EXPECT_EQ(client.server_url(), first.server.url());
  client.login("ann", "secret", 0, 0, false);
  EXPECT_FALSE(client.csrf_token().empty());
  client.set_server_url("127.0.0.1:" + std::to_string(second.server.port()) + "/");
  EXPECT_EQ(client.server_url(), second.server.url());
  EXPECT_EQ(client.csrf_token(), "");
  EXPECT_EQ(client.session_info(), Json::object());
  EXPECT_EQ(client.get("bootstrap"), (Json{{"served", true}}));  // 401, re-login, replay
  // The login could only succeed with the name and password given to the first server, so they
  // outlived the switch.
  EXPECT_EQ(second.logins.load(), 1);
  // Cookies do not tell ports apart: only clearing keeps the first server's out.
  EXPECT_EQ(second.server.requests().front().header("Cookie"), "");
}

TEST(Session, FetchPageSignsInAgainOnRedirect) {
  ScriptedServer server;
  std::atomic<bool> signed_in{false};
  std::atomic<bool> redirect_always{false};
  server.set_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == kPrefix + "session/login/") {
      signed_in = true;
      ScriptedServer::json(res, 200, R"({"ok": true, "data": {"username": "ann"}})");
    } else if (req.path == "/invoices/invoice-templates/a4/12/sale/") {
      if (!signed_in || redirect_always) {
        // A page request reports a lost session by redirecting to the login page, not by a JSON
        // 401, so the client has to recognise it by the redirect.
        res.set_redirect("/accounts/login/");
      } else {
        // The single byte E9 is "é" in ISO-8859-1. The client converts by the declared charset, so
        // the test expects the UTF-8 bytes C3 A9.
        res.set_content("caf\xe9", "text/html; charset=ISO-8859-1");
      }
    } else if (req.path == "/missing/") {
      res.status = 500;
      res.set_content("boom", "text/html");
    } else {
      ScriptedServer::json(res, 200, R"({"ok": true})");
    }
  });
  ApiClient client(server.url(), 2, 5);
  const char* login_text = "The server asked for a login instead of the invoice.";
  try {
    // No credentials are stored yet, so the redirect cannot be cured by a re-login and becomes an
    // error.
    client.fetch_page("/invoices/invoice-templates/a4/12/sale/");
    FAIL() << "no error";
  } catch (const AuthRequiredError& e) {
    EXPECT_EQ(e.message(), login_text);
  }
  client.login("ann", "pw", 0, 0, false);
  signed_in = false;
  // Redirect, re-login, second fetch. The path also works without its leading slash.
  EXPECT_EQ(client.fetch_page("invoices/invoice-templates/a4/12/sale/"), "caf\xc3\xa9");
  const auto pages = server.requests_to("/invoices/invoice-templates/a4/12/sale/");
  EXPECT_EQ(pages.back().header("Accept"), "text/html");

  // From here the redirect survives a successful re-login, and the client must give up instead of
  // looping.
  redirect_always = true;
  try {
    client.fetch_page("/invoices/invoice-templates/a4/12/sale/");
    FAIL() << "no error";
  } catch (const AuthRequiredError& e) {
    EXPECT_EQ(e.message(), login_text);
  }
  try {
    // A failing status that is not a redirect is no sign-in matter: it keeps its HTTP status and
    // gets its own code.
    client.fetch_page("/missing/");
    FAIL() << "no error";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.message(), "The server returned HTTP 500 for the invoice page.");
    EXPECT_EQ(e.code(), "print_fetch_failed");
    EXPECT_EQ(e.status(), 500);
  }
}

}  // namespace
}  // namespace kova
