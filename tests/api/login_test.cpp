// Sign-in: online, remembered for offline use, and the offline fallback that applies only
// when the server did not really answer.
#include <gtest/gtest.h>

#include <thread>

#include "api/api_client.h"
#include "api/errors.h"
#include "api/offline_login_store.h"
#include "scripted_server.h"
#include "support/untrusted_tls_server.h"

namespace kova {
namespace {

using test::ScriptedServer;
using namespace std::chrono_literals;

// Compared with the recorded path, which has no query, so it has to match up to the last slash.
const std::string kLogin = "/sales/desktop-api/v1/session/login/";
// The record carries branch 2 and counter 5, and the last test expects exactly those ids in the
// automatic sign-in. It has no offline_login member: the client adds that to what the store
// returns.
const Json kRemembered = Json::parse(
    R"({"username": "ann", "main_pos_business_id": 7, "pos_branch_id": 2,
        "branch": {"branch_id": 2, "label": "North"}, "sub_tenant": {"sub_tenant_id": 5, "name": "C1"}})");

// An in-memory record of sign-ins that knows one password.
class MemoryStore : public OfflineLoginStore {
 public:
  bool save(const std::string& username, const std::string& password,
            const Json& session) override {
    saved.push_back({username, password, session});
    // Thrown after the entry is stored, so a test can still see that a failing save was attempted.
    if (throw_on_save) throw std::runtime_error("disk full");
    return true;
  }
  std::optional<Json> verify(const std::string& username, const std::string& password) override {
    // Counted before anything can throw or fail, so a count of 0 proves that the client did not
    // ask the store at all.
    ++verifies;
    if (throw_on_verify) throw std::runtime_error("broken file");
    // Both strings must match exactly. Any other pair gives an empty optional, which is how an
    // unknown user or a wrong password looks to the client.
    if (username == "ann" && password == "secret") return kRemembered;
    return std::nullopt;
  }
  struct Saved {
    std::string username, password;
    Json session;
  };
  std::vector<Saved> saved;
  int verifies = 0;
  bool throw_on_save = false;
  bool throw_on_verify = false;
};

// One way for the online attempt to go wrong. The code is that of the online error: without a
// fallback the first login throws it, and with one it is thrown once the store refuses the
// password too.
struct Fallback {
  const char* name;
  std::function<void(httplib::Response&)> reply;  // null: nothing listens
  bool falls_back;
  std::string code;
};

// html_503 and html_500 give the same code, bad_response, but only 503 falls back, so the code
// alone does not settle it. Replies that carry a JSON refusal count as answers and must not fall
// back, even with HTTP 200.
std::vector<Fallback> fallbacks() {
  auto html = [](int status) {
    // The status is captured by value because the outer call has returned long before the server
    // runs the inner function.
    return [status](httplib::Response& res) {
      res.status = status;
      res.set_content("<html>gateway</html>", "text/html");
    };
  };
  return {
      {"unreachable", nullptr, true, "offline"},
      {"read_timeout",
       [](httplib::Response& res) {
         // The reply that follows is a good one. It only comes too late for this client, so the
         // row expects timeout and not a session.
         std::this_thread::sleep_for(2500ms);
         ScriptedServer::json(res, 200, R"({"ok": true, "data": {}})");
       },
       true, "timeout"},
      {"html_503", html(503), true, "bad_response"},
      {"html_500", html(500), false, "bad_response"},
      {"wrong_password",
       [](httplib::Response& res) {
         ScriptedServer::json(
             res, 400, R"({"ok": false, "code": "bad_credentials", "error": "Wrong password."})");
       },
       false, "bad_credentials"},
      {"need_branch",
       [](httplib::Response& res) {
         // The list of branches is empty, and the code must still come through as need_branch.
         ScriptedServer::json(
             res, 200, R"({"ok": false, "code": "need_branch", "error": "Pick.", "branches": []})");
       },
       false, "need_branch"},
  };
}

class LoginFallback : public ::testing::TestWithParam<Fallback> {};

TEST_P(LoginFallback, OnlyWhenTheServerDidNotAnswer) {
  const Fallback f = GetParam();
  std::unique_ptr<ScriptedServer> server;
  // Used as it stands when the row has no reply: no server is created and the connection is
  // refused.
  std::string url = "http://127.0.0.1:" + std::to_string(test::closed_port());
  if (f.reply) {
    server = std::make_unique<ScriptedServer>();
    // The handler keeps a reference to f, which is declared before the server pointer and so
    // outlives the server's threads.
    server->set_handler([&f](const httplib::Request&, httplib::Response& res) { f.reply(res); });
    url = server->url();
  }
  ApiClient client(url, 1, 1);
  auto store = std::make_shared<MemoryStore>();
  client.set_offline_login_store(store);

  if (f.falls_back) {
    const Json session = client.login("ann", "secret");
    // The session must equal the stored record plus the offline_login flag, with nothing else
    // added or dropped.
    Json expected = kRemembered;
    expected["offline_login"] = true;
    EXPECT_EQ(session, expected);
    EXPECT_TRUE(client.offline_login());
    EXPECT_EQ(client.session_info(), expected);
    EXPECT_TRUE(client.has_credentials());
    // A wrong password offline gives the error of the online attempt, no hint.
    try {
      // The server is still failing, so the store is asked again and now refuses. The client has
      // to report the online failure and not mention the password.
      client.login("ann", "wrong");
      // FAIL leaves the test at once, so it also guards against a login that wrongly succeeds.
      FAIL() << "no error";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code(), f.code);
    }
  } else {
    try {
      client.login("ann", "secret");
      FAIL() << "no error";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code(), f.code);
    }
    // The right password for the store was used, so asking it would have let the user in. The
    // server's refusal has to end the attempt before that.
    EXPECT_EQ(store->verifies, 0);
    EXPECT_FALSE(client.offline_login());
    EXPECT_FALSE(client.has_credentials());
  }
  // Holds for both branches: an offline sign-in is not written back to the store, and neither is a
  // failed one.
  EXPECT_TRUE(store->saved.empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, LoginFallback, ::testing::ValuesIn(fallbacks()),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused certificate still lets a known operator in offline, but the client keeps what
// went wrong so the till can say it; an unknown one sees the certificate message itself.
TEST(Login, UntrustedCertificateFallsBackOfflineAndIsRemembered) {
  test::UntrustedTlsServer server;
  // The skip also returns from the test, so nothing below runs without a certificate.
  if (!server.ok()) GTEST_SKIP() << "no openssl command to make a certificate";
  ApiClient client(server.url(), 2, 5);
  auto store = std::make_shared<MemoryStore>();
  client.set_offline_login_store(store);
  EXPECT_EQ(client.login("ann", "secret")["offline_login"], true);
  // rfind with position 0 can match only at the start, so this checks the opening words and leaves
  // the rest of the message free.
  EXPECT_EQ(client.certificate_problem().rfind("The server's certificate could not be verified", 0),
            0u)
      << client.certificate_problem();
  try {
    // The store knows only ann, so there is no fallback for bob and the original error, with its
    // own type, has to reach the caller.
    client.login("bob", "secret");
    FAIL() << "no error";
  } catch (const CertificateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The server's certificate could not be verified", 0), 0u);
  }
  EXPECT_EQ(server.answered(), 0);
  EXPECT_TRUE(store->saved.empty());
}

TEST(Login, NonInteractiveNeitherFallsBackNorRemembers) {
  ApiClient client("http://127.0.0.1:" + std::to_string(test::closed_port()), 1, 1);
  auto store = std::make_shared<MemoryStore>();
  client.set_offline_login_store(store);
  // The last argument is false. The password is one the store would accept, so an OfflineError
  // together with a count of 0 shows that the fallback was skipped and did not merely fail.
  EXPECT_THROW(client.login("ann", "secret", 0, 0, false), OfflineError);
  EXPECT_EQ(store->verifies, 0);

  ScriptedServer server;
  server.set_handler([](const httplib::Request&, httplib::Response& res) {
    ScriptedServer::json(res, 200, R"({"ok": true, "data": {"username": "ann"}})");
  });
  // The same client and store now meet a working server. This sign-in succeeds and still must not
  // be saved.
  client.set_server_url(server.url());
  client.login("ann", "secret", 0, 0, false);
  EXPECT_TRUE(store->saved.empty());
}

TEST(Login, BrokenStoreNeverEscapes) {
  ApiClient client("http://127.0.0.1:" + std::to_string(test::closed_port()), 1, 1);
  auto store = std::make_shared<MemoryStore>();
  store->throw_on_verify = true;
  store->throw_on_save = true;
  client.set_offline_login_store(store);
  // The store throws a plain runtime_error here. EXPECT_THROW insists on OfflineError, so the test
  // fails if the store's exception replaces the connection error.
  EXPECT_THROW(client.login("ann", "secret"), OfflineError);

  ScriptedServer server;
  server.set_handler([](const httplib::Request&, httplib::Response& res) {
    ScriptedServer::json(res, 200, R"({"ok": true, "data": {"username": "ann"}})");
  });
  client.set_server_url(server.url());
  EXPECT_EQ(client.login("ann", "secret"), (Json{{"username", "ann"}}));
  // One entry shows that save was really called, so its exception was swallowed and the session
  // returned all the same.
  EXPECT_EQ(store->saved.size(), 1u);
}

TEST(Login, OnlineSignInIsRememberedAndSendsOnlyGivenIds) {
  ScriptedServer server;
  server.set_handler([](const httplib::Request&, httplib::Response& res) {
    ScriptedServer::json(res, 200,
                         R"({"ok": true, "data": {"username": "Ann", "pos_branch_id": 2}})");
  });
  ApiClient client(server.url(), 2, 5);
  auto store = std::make_shared<MemoryStore>();
  client.set_offline_login_store(store);
  // The third argument is 0 and the fourth is 9. The body checked below has sub_tenant_id 9 and no
  // branch_id, so a zero id is left out instead of being sent as 0.
  const Json session = client.login("ann ", "secret", 0, 9);
  EXPECT_EQ(session, (Json{{"username", "Ann"}, {"pos_branch_id", 2}}));
  EXPECT_FALSE(client.offline_login());
  ASSERT_EQ(store->saved.size(), 1u);
  // The name is saved as typed, with its trailing space, and not as the "Ann" that the server
  // answered with.
  EXPECT_EQ(store->saved[0].username, "ann ");
  EXPECT_EQ(store->saved[0].password, "secret");
  EXPECT_EQ(store->saved[0].session, session);
  EXPECT_EQ(Json::parse(server.requests_to(kLogin).at(0).body),
            (Json{{"username", "ann "}, {"password", "secret"}, {"sub_tenant_id", 9}}));
}

// After an offline sign-in the kept credentials (with the remembered branch and counter)
// turn the till online by themselves at the first 401 once the server is back.
TEST(Login, OfflineSignInTurnsOnlineAtTheFirstUnauthorisedReply) {
  const int port = test::closed_port();
  ApiClient client("http://127.0.0.1:" + std::to_string(port), 1, 2);
  client.set_offline_login_store(std::make_shared<MemoryStore>());
  // Everything after this relies on the offline state, so the test stops if it was not reached.
  // The default of false covers a session without the flag.
  ASSERT_TRUE(client.login("ann", "secret").value("offline_login", false));

  ScriptedServer server;
  // Written and read on the server's worker threads, hence atomic.
  std::atomic<bool> signed_in{false};
  server.set_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == kLogin) {
      signed_in = true;
      ScriptedServer::json(res, 200, R"({"ok": true, "data": {"username": "ann"}})");
    } else if (!signed_in) {
      ScriptedServer::json(res, 401, R"({"ok": false, "error": "Sign in."})");
    } else {
      ScriptedServer::json(res, 200, R"({"ok": true, "data": {"n": 3}})");
    }
  });
  client.set_server_url(server.url());
  // The handler gives out {"n": 3} only after a sign-in, and the test does not call login again.
  // This one call must therefore take the 401, sign in and ask once more.
  EXPECT_EQ(client.next_invoice_no(), (Json{{"n", 3}}));
  EXPECT_FALSE(client.offline_login());
  // The server's session replaces the remembered one entirely, so the old branch and counter
  // members are gone.
  EXPECT_EQ(client.session_info(), (Json{{"username", "ann"}}));
  EXPECT_EQ(
      Json::parse(server.requests_to(kLogin).at(0).body),
      (Json{{"username", "ann"}, {"password", "secret"}, {"branch_id", 2}, {"sub_tenant_id", 5}}));
}

}  // namespace
}  // namespace kova
