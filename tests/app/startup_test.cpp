/*
 * Runs the program's start-up sequence from sign-in to event loop and checks its return code,
 * message boxes, opened screen and stored files. A test first prepares settings and earlier state,
 * then queues sign-in answers, calls run_startup with scripted seams, and reads what those seams
 * recorded in the fixture. Settings and the product catalogue pass from one run to the next
 * through a temporary config directory, so offline tests begin with an online sign-in and, where
 * needed, a filled catalogue. A few tests call the terminal claim, the offline check and the
 * tenant key directly.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <thread>

#include "api/api_client.h"
#include "app/screen_placeholder.h"
#include "core/cache.h"
#include "core/offline_controller.h"
#include "core/repository.h"
#include "core/session_cache.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "core/update_note.h"
#include "support/devserver_process.h"
#include "support/loopback_http.h"
#include "support/loopback_port.h"
#include "support/untrusted_tls_server.h"
#include "ui/sign_out.h"
#include "ui/theme.h"

using kova::Json;

namespace {

using kova::test::closed_port;

// One message box as the sequence asked for it. The kinds expected here are "information",
// "warning" and "critical".
struct Box {
  std::string kind, title, text;
};

// Drives the start-up sequence with scripted sign-ins and records what the operator sees.
class StartupTest : public ::testing::Test {
 protected:
  // Points the config directory at a temporary one. googletest builds a new fixture object for
  // each test, so each starts without settings or databases and leaves the user's own files alone.
  void SetUp() override {
    _old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", _dir.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", _old); }

  // Merges the values into the stored file, so keys set by an earlier call in the same test stay
  // until they are named again. A failed save leaves only this helper, because ASSERT returns from
  // the function it stands in.
  void settings(const Json& values) {
    kova::Settings s = kova::Settings::load();
    for (auto it = values.begin(); it != values.end(); ++it) s[it.key()] = it.value();
    ASSERT_TRUE(s.save());
  }
  bool config_file_exists(const char* name) {
    return QFile::exists(QString::fromStdString(kova::config_file(name)));
  }

  // A client signed in online as `user` on `url`, remembered for offline sign-in.
  static std::shared_ptr<kova::ApiClient> online(const std::string& url,
                                                 const std::string& user = "demo") {
    auto client = std::make_shared<kova::ApiClient>(url, 2, 5);
    // Attached before the login, so that the successful sign-in is remembered. offline() later
    // finds it through a SessionCache object of its own.
    client->set_offline_login_store(std::make_shared<kova::SessionCache>());
    client->login(user, "demo", 0, 0, true);
    return client;
  }
  // A client let in from the remembered sign-in because nothing answers on its address.
  static std::shared_ptr<kova::ApiClient> offline(const std::string& user = "demo") {
    // A closed loopback port refuses the connection, which sends the login to the remembered
    // sign-in. It works only after online() has run for the same user in this test.
    auto client = std::make_shared<kova::ApiClient>(
        "http://127.0.0.1:" + std::to_string(closed_port()), 2, 5);
    client->set_offline_login_store(std::make_shared<kova::SessionCache>());
    client->login(user, "demo", 0, 0, true);
    EXPECT_TRUE(client->offline_login());
    return client;
  }

  // The lambdas write into the fixture, so the seams must not outlive it. Tests swap single seams
  // for their own before the run.
  kova::StartupSeams seams() {
    kova::StartupSeams s;
    s.sign_in = [this] {
      ++sign_ins;
      // An empty queue acts as a cancelled dialog. Every run therefore ends once its answers are
      // used up, even when the sequence keeps asking.
      if (answers.empty()) return kova::SignInResult{};
      // Copied out before the erase, which would otherwise destroy the function about to be
      // called.
      auto next = answers.front();
      answers.erase(answers.begin());
      return next();
    };
    s.show_box = [this](const QString& kind, const QString& title, const QString& text) {
      boxes.push_back({kind.toStdString(), title.toStdString(), text.toStdString()});
    };
    // Copies plain values out during the call, because the repository and controller belong to the
    // running sequence and the test looks at the results after it has ended. The controller may be
    // null.
    s.make_window = [this](const std::string& screen, kova::Repository& repository, Json& session,
                           kova::OfflineController* controller, kova::TillJournal*) {
      opened_screen = screen;
      opened_session = session;
      had_cache = repository.cache() != nullptr;
      shop_name = repository.shop().value("name", "");
      if (controller) {
        controller_terminal = controller->terminal();
        controller_offline = controller->offline();
      }
      return new QWidget;
    };
    // A 7 from run_startup shows that the loop was reached and its result passed on. The sequence
    // itself ends with 0 on a cancelled sign-in and 1 on a failed bootstrap.
    s.run_loop = [](QWidget&) { return 7; };
    return s;
  }
  static kova::SignInResult accepted(std::shared_ptr<kova::ApiClient> client) {
    kova::SignInResult r;
    r.accepted = true;
    // Read before the client is moved into the result. The other way round would go through an
    // empty pointer.
    r.session = client->session_info();
    r.client = std::move(client);
    return r;
  }

  QTemporaryDir _dir;
  QByteArray _old;
  std::vector<std::function<kova::SignInResult()>> answers;
  int sign_ins = 0;
  std::vector<Box> boxes;
  // Values from the latest window made. A run that opens no window leaves them as they were.
  std::string opened_screen;
  Json opened_session;
  bool had_cache = false;
  std::string shop_name;
  std::string controller_terminal;
  bool controller_offline = false;
};

TEST_F(StartupTest, CancellingTheFirstSignInEndsWithZeroAndTouchesNothing) {
  EXPECT_EQ(kova::run_startup(seams()), 0);
  EXPECT_EQ(sign_ins, 1);
  // Both databases are opened only after an accepted sign-in, so a cancelled one must leave no
  // file behind.
  EXPECT_FALSE(config_file_exists("cache.db"));
  EXPECT_FALSE(config_file_exists("outbox.db"));
  EXPECT_TRUE(opened_screen.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(StartupTest, AnUpdateThatWasRolledBackIsToldOnceBeforeSignIn) {
  const std::string note = kova::update_note_path();
  ASSERT_TRUE(kova::write_file_atomically(note,
                                          "The update could not be installed (the new "
                                          "version stopped as soon as it started), so the "
                                          "version installed before was started again.\n"));
  std::size_t boxes_at_sign_in = 0;
  // The answer counts the boxes while the sign-in is running, which proves the order. The count
  // after the run could not tell before from after.
  answers.push_back([&] {
    boxes_at_sign_in = boxes.size();
    return kova::SignInResult{};
  });
  EXPECT_EQ(kova::run_startup(seams()), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes_at_sign_in, 1u);
  EXPECT_EQ(boxes[0].kind, "warning");
  EXPECT_EQ(boxes[0].title, "Update rolled back");
  EXPECT_EQ(boxes[0].text.rfind("The update could not be installed (the new version stopped", 0),
            0u);
  boxes.clear();
  // Second run on the same directory: the first one used up the note, so nothing is left to tell.
  EXPECT_EQ(kova::run_startup(seams()), 0);
  EXPECT_TRUE(boxes.empty()) << "the note is shown once";
}

TEST_F(StartupTest, OnlineSignInOpensTheSaleScreenWithClaimedTerminalAndStores) {
  kova::test::DevServer server;
  settings({{"terminal", "a"}});
  // The lambda runs inside run_startup and refers to the server, which must stay alive for the
  // whole run.
  answers.push_back([&] { return accepted(online(server.url())); });
  EXPECT_EQ(kova::run_startup(seams()), 7);
  EXPECT_EQ(opened_screen, "pos");
  EXPECT_TRUE(had_cache);
  EXPECT_FALSE(shop_name.empty());
  EXPECT_FALSE(opened_session.contains("offline_login"));
  EXPECT_FALSE(controller_terminal.empty());
  EXPECT_FALSE(controller_offline);
  EXPECT_EQ(controller_terminal, "A");  // the demo server's first code, as stored already
  EXPECT_EQ(kova::Settings::load()["terminal"], "a");  // same code: nothing rewritten
  EXPECT_TRUE(config_file_exists("cache.db"));
  EXPECT_TRUE(config_file_exists("outbox.db"));
  // googletest evaluates the streamed title only when the check fails, and then boxes[0] exists.
  EXPECT_TRUE(boxes.empty()) << boxes[0].title;
}

// A screen closed by a sign-out brings the sign-in dialog back (the stores of the first
// operator closed in between); a screen closed otherwise ends the program.
TEST_F(StartupTest, ASignOutBringsTheSignInBackAndACloseEndsTheRun) {
  kova::test::DevServer server;
  answers.push_back([&] { return accepted(online(server.url())); });
  answers.push_back([&] { return accepted(online(server.url())); });
  kova::StartupSeams s = seams();
  int screens = 0;
  s.run_loop = [&](QWidget& window) {
    // Only the first screen is marked as signed out, so the second one ends the run with the
    // loop's 7.
    if (++screens == 1) window.setProperty(kova::SIGNED_OUT_PROPERTY, true);
    return 7;
  };
  EXPECT_EQ(kova::run_startup(s), 7);
  EXPECT_EQ(sign_ins, 2);
  EXPECT_EQ(screens, 2);
  // Signed out, then cancelled at the sign-in: the program ends there.
  answers.push_back([&] { return accepted(online(server.url())); });
  s.run_loop = [&](QWidget& window) {
    window.setProperty(kova::SIGNED_OUT_PROPERTY, true);
    return 7;
  };
  // One accepted sign-in, then an empty queue: two more dialogs on top of the earlier two make 4,
  // and the cancelled one gives 0.
  EXPECT_EQ(kova::run_startup(s), 0);
  EXPECT_EQ(sign_ins, 4);
}

TEST_F(StartupTest, ExpiryWarningIsShownInABoxBeforeTheScreenOpens) {
  kova::test::DevServer server;
  answers.push_back([&] {
    kova::SignInResult r = accepted(online(server.url()));
    r.session["expiry_warning"] = "Your subscription ends in 3 days.";
    return r;
  });
  std::size_t boxes_when_screen_opened = 0;
  kova::StartupSeams s = seams();
  // The recording seam is kept and called from the new one, so the fixture's fields are still
  // filled.
  auto make = s.make_window;
  s.make_window = [&](const std::string& screen, kova::Repository& repository, Json& session,
                      kova::OfflineController* controller, kova::TillJournal* journal) {
    boxes_when_screen_opened = boxes.size();
    return make(screen, repository, session, controller, journal);
  };
  EXPECT_EQ(kova::run_startup(s), 7);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, "information");
  EXPECT_EQ(boxes[0].title, "Account notice");
  EXPECT_EQ(boxes[0].text, "Your subscription ends in 3 days.");
  EXPECT_EQ(boxes_when_screen_opened, 1u);  // read before the screen exists, not after
}

TEST_F(StartupTest, AppModeChoosesTheScreen) {
  kova::test::DevServer server;
  // "kiosk" stands for an unknown mode, which falls back to the sale screen. The first element
  // spells out its type because the bare braces after it give the compiler nothing to deduce from.
  for (auto [mode, screen] : {std::pair<const char*, const char*>{"restaurant", "restaurant"},
                              {"pos", "pos"},
                              {"kiosk", "pos"}}) {
    SCOPED_TRACE(mode);
    settings({{"app_mode", mode}});
    answers.push_back([&] { return accepted(online(server.url())); });
    EXPECT_EQ(kova::run_startup(seams()), 7);
    EXPECT_EQ(opened_screen, screen);
  }
}

TEST_F(StartupTest, WithoutTheLocalCopyNoCacheFileIsOpened) {
  kova::test::DevServer server;
  // With the local copy off, the repository is handed over with a null cache, and cache.db must
  // not even be created.
  settings({{"use_cache", false}});
  answers.push_back([&] { return accepted(online(server.url())); });
  EXPECT_EQ(kova::run_startup(seams()), 7);
  EXPECT_FALSE(had_cache);
  EXPECT_FALSE(config_file_exists("cache.db"));
}

TEST_F(StartupTest, OfflineSignInRefusalsBringAFreshDialog) {
  struct Case {
    const char* name;
    Json settings;
    const char* starts;
  };
  // Each case passes the check that stopped the one before and fails at the next. Settings persist
  // between cases, so the later ones switch "allow_offline" and "use_cache" back on explicitly.
  const Case cases[] = {
      {"offline selling off",
       {{"allow_offline", false}},
       "The server cannot be reached, and offline selling is switched off for this till.\n\nTurn "
       "on"},
      {"no local copy",
       {{"allow_offline", true}, {"use_cache", false}},
       "The server cannot be reached, and this till does not keep a local copy"},
      {"empty local copy",
       {{"allow_offline", true}, {"use_cache", true}},
       "The server cannot be reached, and this till has no saved products yet."},
  };
  {
    kova::test::DevServer server;
    // The returned client is not needed. What counts is the sign-in it leaves behind, as the
    // server stops at the end of this block.
    online(server.url());  // remembered for the offline sign-ins below
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings(c.settings);
    boxes.clear();
    sign_ins = 0;
    // One answer for two dialogs: the offline sign-in is refused with a box, and the sign-in that
    // follows finds the queue empty.
    answers.push_back([&] { return accepted(offline()); });
    EXPECT_EQ(kova::run_startup(seams()), 0);  // the second dialog is cancelled
    EXPECT_EQ(sign_ins, 2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, "warning");
    EXPECT_EQ(boxes[0].title, "Cannot sign in offline");
    EXPECT_EQ(boxes[0].text.rfind(c.starts, 0), 0u) << boxes[0].text;
  }
}

TEST_F(StartupTest, OfflineSignInWithProductsAndARememberedBootstrapOpensOffline) {
  std::string tenant;
  {
    kova::test::DevServer server;
    auto client = online(server.url());
    // The catalogue below must be opened under this same key, or the offline sign-in would be
    // refused as another tenant's.
    tenant = kova::tenant_key(client->session_info());
    kova::Repository remember(*client, nullptr, std::make_shared<kova::SessionCache>());
    remember.bootstrap();  // remembered for offline starts
  }
  {
    kova::Cache cache(kova::config_dir());
    ASSERT_TRUE(cache.open(tenant));
    // Products go in by stages: begin, stage, commit. One product is enough for the till to count
    // as having a catalogue.
    ASSERT_TRUE(cache.begin_product_stage());
    cache.stage_products(Json::parse(R"([{"prod_id": 1, "code": "P1", "name": "Tea"}])"));
    ASSERT_TRUE(cache.commit_product_stage());
    cache.close();
  }
  settings({{"terminal", " c "}});
  answers.push_back([&] { return accepted(offline()); });
  EXPECT_EQ(kova::run_startup(seams()), 7);
  EXPECT_EQ(sign_ins, 1);
  EXPECT_EQ(opened_session["offline_login"], true);
  EXPECT_EQ(controller_terminal, "C");  // stored code, trimmed and upper-cased, nobody asked
  EXPECT_TRUE(controller_offline);
}

// The offline sign-in check only looks at the catalogue: a session of another tenant, or
// one missing its ids, is refused and the file the till sells from keeps every byte.
TEST_F(StartupTest, OfflineSignInCheckNeverChangesTheCatalogueFile) {
  {
    kova::Cache cache(kova::config_dir());
    // The key is the business id and the branch id joined by a colon, matching the last case
    // below.
    ASSERT_TRUE(cache.open("12:3"));
    ASSERT_TRUE(cache.begin_product_stage());
    cache.stage_products(Json::parse(R"([{"prod_id": 1, "code": "P1", "name": "Tea"}])"));
    ASSERT_TRUE(cache.commit_product_stage());
    // Closed so that the sequence can open the file itself.
    cache.close();
  }
  const QString path = QString::fromStdString(kova::config_file("cache.db"));
  auto bytes = [&path] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = bytes();
  // bytes() returns an empty array when the file cannot be read, so without this check two failed
  // reads would compare as equal.
  ASSERT_FALSE(before.isEmpty());
  // The first session has the key "9:9" and the one without ids "0:0". Neither is the "12:3" the
  // file was filled for.
  const struct {
    const char* name;
    Json session;
    bool allowed;
  } cases[] = {
      {"another tenant", Json::parse(R"({"main_pos_business_id": 9, "pos_branch_id": 9})"), false},
      {"session without ids", Json::object(), false},
      {"the cache's own tenant", Json::parse(R"({"main_pos_business_id": 12, "pos_branch_id": 3})"),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty text means the sign-in may go ahead, otherwise it holds the reason for the refusal.
    const QString problem = kova::offline_sign_in_problem(c.session, kova::Settings::load());
    EXPECT_EQ(problem.isEmpty(), c.allowed) << problem.toStdString();
    EXPECT_EQ(bytes(), before);
  }
  kova::Cache cache(kova::config_dir());
  // Equal bytes say nothing about readability, so the file is opened once more under its own
  // tenant and the product looked up.
  ASSERT_TRUE(cache.open("12:3"));
  EXPECT_EQ(cache.counts()["products"], 1);
  EXPECT_TRUE(cache.product_by_code("P1"));
}

// Behind a certificate nobody vouches for, a known operator still sells offline, but is
// told plainly why the till is offline, and the screen says it too.
TEST_F(StartupTest, UntrustedCertificateIsNamedBeforeTheScreenOpensOffline) {
  kova::test::UntrustedTlsServer tls;
  if (!tls.ok()) GTEST_SKIP() << "no openssl command to make a certificate";
  std::string tenant;
  {
    // A normal server first, to leave a remembered sign-in and bootstrap. The untrusted one cannot
    // supply them.
    kova::test::DevServer server;
    auto client = online(server.url());
    tenant = kova::tenant_key(client->session_info());
    kova::Repository remember(*client, nullptr, std::make_shared<kova::SessionCache>());
    remember.bootstrap();
  }
  {
    kova::Cache cache(kova::config_dir());
    ASSERT_TRUE(cache.open(tenant));
    ASSERT_TRUE(cache.begin_product_stage());
    cache.stage_products(Json::parse(R"([{"prod_id": 1, "code": "P1", "name": "Tea"}])"));
    ASSERT_TRUE(cache.commit_product_stage());
  }
  std::string screen_line;
  answers.push_back([&] {
    // The same user and password as before, now at the untrusted address: the certificate failure
    // counts as an unreachable server, so the remembered sign-in lets the operator in.
    auto client = std::make_shared<kova::ApiClient>(tls.url(), 2, 5);
    client->set_offline_login_store(std::make_shared<kova::SessionCache>());
    client->login("demo", "demo", 0, 0, true);
    EXPECT_TRUE(client->offline_login());
    return accepted(client);
  });
  auto s = seams();
  s.make_window = [&](const std::string& screen, kova::Repository& repository, Json& session,
                      kova::OfflineController* controller, kova::TillJournal*) -> QWidget* {
    opened_session = session;
    auto* window = new kova::ScreenPlaceholder(screen, repository, session, controller);
    // Looked up by object name. If the label is missing, screen_line stays empty and the check at
    // the end fails.
    if (auto* line = window->findChild<QLabel*>("certificateProblem"))
      screen_line = line->text().toStdString();
    const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
      window->resize(900, 420);
      window->grab().save(QDir(QString::fromUtf8(out)).filePath("screen_certificate.png"));
    }
    return window;
  };
  EXPECT_EQ(kova::run_startup(s), 7);
  EXPECT_EQ(opened_session["offline_login"], true);
  // Searched by title rather than position, so other boxes shown during the run do not matter.
  const auto box = std::find_if(boxes.begin(), boxes.end(), [](const Box& b) {
    return b.title == "Server certificate not verified";
  });
  ASSERT_NE(box, boxes.end());
  EXPECT_EQ(box->kind, "warning");
  EXPECT_EQ(box->text.rfind("The server's certificate could not be verified", 0), 0u) << box->text;
  EXPECT_NE(box->text.find("invoices are queued"), std::string::npos) << box->text;
  EXPECT_EQ(screen_line.rfind("The server's certificate could not be verified", 0), 0u)
      << screen_line;
  // The login and everything after it had to stop at the certificate, so no request got an answer.
  EXPECT_EQ(tls.answered(), 0);
}

TEST_F(StartupTest, BootstrapThatCannotBeLoadedEndsWithOne) {
  answers.push_back([&] {
    // Lives only inside the answer, so the sign-in succeeds and the next request finds nobody. No
    // bootstrap was remembered in this directory, so there is nothing to fall back on.
    kova::test::DevServer server;
    return accepted(online(server.url()));  // the server is gone before the bootstrap
  });
  EXPECT_EQ(kova::run_startup(seams()), 1);
  ASSERT_FALSE(boxes.empty());
  // The last box is checked, since notices about earlier steps may come before the fatal one.
  EXPECT_EQ(boxes.back().kind, "critical");
  EXPECT_EQ(boxes.back().title, "Startup failed");
  EXPECT_EQ(boxes.back().text.rfind(
                "Signed in, but the terminal configuration could not be loaded:\n\n", 0),
            0u);
  EXPECT_TRUE(opened_screen.empty());
}

TEST_F(StartupTest, ServerLostAfterSignInUsesTheRememberedBootstrapAndWarnsOfNoTerminal) {
  {
    kova::test::DevServer server;
    auto client = online(server.url());
    kova::Repository remember(*client, nullptr, std::make_shared<kova::SessionCache>());
    remember.bootstrap();
  }
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    // No stored code, and the claim will fail with the server gone, so the till is left without a
    // terminal.
    settings({{"allow_offline", allow}, {"terminal", ""}});
    boxes.clear();
    answers.push_back([&] {
      kova::test::DevServer server;
      return accepted(online(server.url()));  // gone before the claim and the bootstrap
    });
    EXPECT_EQ(kova::run_startup(seams()), 7);
    // Set although the sign-in itself was online: falling back to the remembered bootstrap turns
    // the session into an offline one.
    EXPECT_EQ(opened_session["offline_login"], true);
    bool warned = false;
    for (const Box& b : boxes) warned |= b.title == "Terminal not assigned";
    // The warning depends on offline selling: it appears with "allow_offline" on and stays away
    // with it off.
    EXPECT_EQ(warned, allow);
    if (allow) {
      EXPECT_TRUE(controller_offline);
    }
  }
}

// A server that answers the terminal claim with a fixed code.
class ClaimServer : public kova::test::LoopbackHttp {
 public:
  // The handler keeps its own copy of the code, as it runs long after the constructor's argument
  // is gone. The ping route supplies the token the client fetches before a POST, and the server
  // starts once both routes are in place.
  explicit ClaimServer(std::string code) {
    server.Post("/sales/desktop-api/v1/terminal/claim/",
                [code](const httplib::Request&, httplib::Response& res) {
                  res.set_content(Json{{"ok", true}, {"data", {{"terminal", code}}}}.dump(),
                                  "application/json");
                });
    server.Get("/sales/desktop-api/v1/ping/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "csrftoken=t; Path=/");
      res.set_content(R"({"ok": true, "data": {}})", "application/json");
    });
    start();
  }
};

TEST_F(StartupTest, TerminalClaim) {
  {
    SCOPED_TRACE("lower-case answer replaces the stored code");
    ClaimServer server(" b ");
    settings({{"terminal", "A"}});
    kova::Settings s = kova::Settings::load();
    kova::ApiClient client(server.url());
    // " b " is trimmed and upper-cased to "B". It differs from the stored "A", so the settings
    // file is rewritten, and the host name is stored with it.
    EXPECT_EQ(kova::claim_terminal_code(client, s), "B");
    EXPECT_EQ(kova::Settings::load()["terminal"], "B");
    EXPECT_FALSE(kova::Settings::load()["hostname"].get<std::string>().empty());
  }
  {
    SCOPED_TRACE("a failed claim keeps the stored code unchanged");
    settings({{"terminal", " d "}});
    kova::Settings s = kova::Settings::load();
    kova::ApiClient client("http://127.0.0.1:" + std::to_string(closed_port()), 2, 2);
    // The caller gets the cleaned-up "D", while the file keeps " d " as it was written.
    EXPECT_EQ(kova::claim_terminal_code(client, s), "D");
    EXPECT_EQ(kova::Settings::load()["terminal"], " d ");
  }
  {
    SCOPED_TRACE("an empty answer keeps the stored code");
    ClaimServer server("");
    settings({{"terminal", "E"}});
    kova::Settings s = kova::Settings::load();
    kova::ApiClient client(server.url());
    // A reply without a code is treated like a failed claim, so the till does not lose the code it
    // has.
    EXPECT_EQ(kova::claim_terminal_code(client, s), "E");
  }
}

TEST(TenantKey, Cases) {
  EXPECT_EQ(kova::tenant_key(Json::parse(R"({"main_pos_business_id": 12, "pos_branch_id": 3})")),
            "12:3");
  // A missing id, null and an empty string all count as 0, and the text "7" gives the same key as
  // the number 7.
  EXPECT_EQ(kova::tenant_key(Json::object()), "0:0");
  EXPECT_EQ(kova::tenant_key(Json::parse(R"({"main_pos_business_id": null, "pos_branch_id": ""})")),
            "0:0");
  EXPECT_EQ(kova::tenant_key(Json::parse(R"({"main_pos_business_id": "7", "pos_branch_id": 0})")),
            "7:0");
}

}  // namespace

namespace {
// Signs in as the demo user against the demo server and renders the screen that opens,
// when KOVA_SCREENSHOT_DIR is set.
TEST_F(StartupTest, ScreenAfterSignInScreenshot) {
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "set KOVA_SCREENSHOT_DIR to write screenshots";
  kova::test::DevServer server;
  answers.push_back([&] { return accepted(online(server.url())); });
  kova::StartupSeams s = seams();
  // Without this seam run_startup builds the screen itself.
  s.make_window = nullptr;  // the real screen
  kova::theme::apply(*qApp);
  bool shown = false;
  // The picture is taken inside the loop seam, where the sequence hands over the finished window.
  // Its 0 becomes the result of the run.
  s.run_loop = [&](QWidget& window) {
    window.resize(900, 560);
    window.show();
    shown = window.grab().save(QDir(out).filePath("after_sign_in.png"));
    return 0;
  };
  EXPECT_EQ(kova::run_startup(s), 0);
  // The application object is shared by the tests in this program, so the style sheet is taken off
  // again.
  qApp->setStyleSheet("");
  EXPECT_TRUE(shown);
}
}  // namespace
