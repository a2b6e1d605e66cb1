/*
 * Drives the sign-in dialog through its widgets against a scripted HTTP server, then checks its
 * messages, the request bodies received and the settings saved. Tests write settings before
 * building a dialog, and each has a configuration folder of its own. sign_in() returns once the
 * dialog is idle, so its outcome can be read on the next line. Offline cases first sign in against
 * a live server and then destroy it, which leaves the saved address with nothing listening.
 */
#include "ui/login_dialog.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>
#include <thread>

#include "api/api_client.h"
#include "api/errors.h"
#include "core/settings.h"
#include "support/loopback_port.h"
#include "support/untrusted_tls_server.h"
#include "ui/login_texts.h"
#include "ui/theme.h"

using kova::Json;
using kova::LoginDialog;

namespace {

// A scripted sales server on 127.0.0.1 that records every sign-in body it receives.
class LoginServer {
 public:
  // Sets up the routes before the listening thread starts and returns only when the server runs,
  // so a dialog can connect straight away.
  LoginServer() {
    _server.Get("/sales/desktop-api/v1/ping/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "csrftoken=tok123; Path=/");
      res.set_content(R"({"ok": true, "data": {"pong": true}})", "application/json");
    });
    _server.Post("/sales/desktop-api/v1/session/login/", [this](const httplib::Request& req,
                                                                httplib::Response& res) {
      const Json body = Json::parse(req.body, nullptr, false);
      {
        // Handlers run on the server's threads while tests read the list from their own, so both
        // sides take the mutex.
        std::lock_guard<std::mutex> lock(_mutex);
        // Recorded before the password is judged, so refused attempts appear in logins() too.
        _logins.push_back(body);
      }
      const std::string user = body.value("username", "");
      const std::string password = body.value("password", "");
      const bool has_branch = body.contains("branch_id");
      const bool has_counter = body.contains("sub_tenant_id");
      Json reply;
      // " spaced " is accepted only with its spaces: a client that trimmed passwords would be
      // refused here.
      if (password != "demo" && password != " spaced ") {
        res.status = 400;
        reply = {{"ok", false},
                 {"code", "invalid_credentials"},
                 {"error", "Invalid user name or password."}};
      } else if (user == "branches" && !has_branch) {
        // The second branch has no label, which makes the dialog show a substitute text for it.
        reply = {
            {"ok", false},
            {"code", "need_branch"},
            {"error", "Choose a branch."},
            {"branches", Json::parse(R"([{"branch_id": 7, "label": "North"}, {"branch_id": 9}])")}};
      } else if (user == "branches" && !has_counter) {
        // Reached only once a branch has been sent, so the user "branches" needs three requests:
        // one bare, one with the branch, and one with branch and counter.
        reply = {{"ok", false},
                 {"code", "need_sub_tenant"},
                 {"error", "Choose a counter."},
                 {"sub_tenants", Json::parse(R"([{"sub_tenant_id": 3, "name": "Counter 1"},
                                                  {"sub_tenant_id": 4, "name": "Counter 2"}])")}};
      } else {
        // A request without a branch is answered with branch 3, so a saved 3 shows that the dialog
        // took it from the reply.
        Json session = {{"username", user}, {"main_pos_business_id", 12}, {"pos_branch_id", 3}};
        session["branch"] = {{"branch_id", body.value("branch_id", 3)}, {"label", "North"}};
        if (has_counter)
          session["sub_tenant"] = {{"sub_tenant_id", body["sub_tenant_id"]}, {"name", "Counter 2"}};
        reply = {{"ok", true}, {"data", session}};
      }
      res.set_content(reply.dump(), "application/json");
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoginServer() { stop(); }
  // stop() ends the accept loop, without which join() would wait forever; the joinable() test lets
  // a second call pass.
  void stop() {
    _server.stop();
    if (_thread.joinable()) _thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  // Returns a copy made under the lock, so the caller can go through it while the server keeps
  // adding.
  std::vector<Json> logins() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _logins;
  }

 private:
  httplib::Server _server;
  std::thread _thread;
  int _port = 0;
  std::mutex _mutex;
  std::vector<Json> _logins;
};

using kova::test::closed_port;

class LoginDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept for TearDown(). An unset variable comes back as an empty one, which the XDG rules treat
    // alike.
    _old = qgetenv("XDG_CONFIG_HOME");
    // Keeps the tests away from the user's real settings and from each other's.
    qputenv("XDG_CONFIG_HOME", _dir.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", _old); }

  // Builds on a new Settings object rather than the saved one, with the extra keys laid over it.
  void write_settings(const std::string& url, const Json& extra = Json::object()) {
    kova::Settings s;
    s.set_server_url(url);
    for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
    // An ASSERT in a helper leaves only the helper: the test is marked failed but carries on.
    ASSERT_TRUE(s.save());
  }

  template <class T>
  static T* find(LoginDialog& d, const char* name) {
    // findChild() returns null silently, so the missing widget is named in the failure here.
    T* w = d.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QString status(LoginDialog& d) { return find<QLabel>(d, "status")->text(); }
  static QString status_tone(LoginDialog& d) {
    return find<QLabel>(d, "status")->property("tone").toString();
  }

  // Types into the boxes, presses Enter in the password box and waits for the worker.
  static void sign_in(LoginDialog& d, const QString& user, const QString& password) {
    auto* u = find<QLineEdit>(d, "username");
    auto* p = find<QLineEdit>(d, "password");
    // Either box may already hold text, from a remembered user name or from an earlier attempt.
    u->clear();
    QTest::keyClicks(u, user);
    p->clear();
    QTest::keyClicks(p, password);
    QTest::keyClick(p, Qt::Key_Return);
    wait_idle(d);
  }
  // Keeps the event loop turning while the dialog is busy, so results queued for this thread can
  // be delivered; sleeping would hold them back. A dialog still busy after 30 s fails the test.
  static void wait_idle(LoginDialog& d) {
    QElapsedTimer t;
    t.start();
    while (d.busy() && t.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(d.busy());
  }

  QTemporaryDir _dir;
  QByteArray _old;
};

TEST_F(LoginDialogTest, EmptyFieldsAskForBothWithoutCallingTheServer) {
  LoginServer server;
  write_settings(server.url());
  LoginDialog d;
  // The third case has a user name of spaces only, which counts as empty.
  for (auto [user, password] :
       {std::pair<QString, QString>{"", ""}, {"demo", ""}, {"   ", "demo"}}) {
    sign_in(d, user, password);
    EXPECT_EQ(status(d), "Enter your user name and password.");
    EXPECT_EQ(status_tone(d), "danger");
  }
  EXPECT_TRUE(server.logins().empty());
  // 0 is QDialog::Rejected and also the result of a dialog that has not finished.
  EXPECT_EQ(d.result(), 0);
}

TEST_F(LoginDialogTest, WrongPasswordFromALiveServerShowsItsMessageAndSelectsThePassword) {
  LoginServer server;
  write_settings(server.url());
  LoginDialog d;
  sign_in(d, "demo", "nope");
  EXPECT_EQ(status(d), "Invalid user name or password.");
  auto* p = find<QLineEdit>(d, "password");
  // The refused password is selected, so typing again replaces it.
  EXPECT_EQ(p->selectedText(), "nope");
  // The dialog is never shown here. QWidget::focusWidget() still names the child that will get the
  // focus, whereas QApplication::focusWidget() needs an active window.
  EXPECT_EQ(d.focusWidget(), p);
  // The button must be usable again after a failure, or no second attempt could be made.
  EXPECT_TRUE(find<QPushButton>(d, "primary")->isEnabled());
  EXPECT_EQ(find<QPushButton>(d, "primary")->text(), "Sign in");
  EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, SuccessSendsTrimmedUserAndPasswordAsTypedThenSavesSettings) {
  LoginServer server;
  write_settings(server.url());
  LoginDialog d;
  // Spaces around the user name are dropped, while those in the password belong to it and must
  // arrive unchanged.
  sign_in(d, "  cashier  ", " spaced ");
  ASSERT_EQ(d.result(), QDialog::Accepted);
  // at() throws when no request was recorded, so the test fails cleanly instead of reading past
  // the end.
  const Json body = server.logins().at(0);
  EXPECT_EQ(body["username"], "cashier");
  EXPECT_EQ(body["password"], " spaced ");
  EXPECT_FALSE(body.contains("branch_id"));
  EXPECT_EQ(d.session()["username"], "cashier");
  ASSERT_TRUE(d.client());
  const kova::Settings saved = kova::Settings::load();
  EXPECT_EQ(saved["username"], "cashier");
  EXPECT_EQ(saved["remember_username"], true);
  // The request named no branch; this 3 comes from the session in the reply.
  EXPECT_EQ(saved["branch_id"], 3);
  // The reply held no counter, which is saved as 0.
  EXPECT_EQ(saved["sub_tenant_id"], 0);
}

TEST_F(LoginDialogTest, RememberUserNameOffStoresNothingAndOnPrefillsWithFocusInPassword) {
  LoginServer server;
  write_settings(server.url(), {{"username", "old"}, {"remember_username", true}});
  {
    LoginDialog d;
    EXPECT_EQ(find<QLineEdit>(d, "username")->text(), "old");
    EXPECT_TRUE(find<QCheckBox>(d, "rememberUsername")->isChecked());
    EXPECT_EQ(d.focusWidget(), find<QLineEdit>(d, "password"));
    // Unticked before signing in, because a successful sign-in is what saves the choice.
    find<QCheckBox>(d, "rememberUsername")->setChecked(false);
    sign_in(d, "demo", "demo");
    ASSERT_EQ(d.result(), QDialog::Accepted);
  }
  kova::Settings saved = kova::Settings::load();
  // The stored "old" must be erased as well, not just left without an update.
  EXPECT_EQ(saved["username"], "");
  EXPECT_EQ(saved["remember_username"], false);
  LoginDialog again;
  EXPECT_EQ(find<QLineEdit>(again, "username")->text(), "");
  EXPECT_FALSE(find<QCheckBox>(again, "rememberUsername")->isChecked());
  // With no name to fill in, typing starts at the user name instead of the password.
  EXPECT_EQ(again.focusWidget(), find<QLineEdit>(again, "username"));
}

TEST_F(LoginDialogTest, BranchThenCounterChoiceAreSentOnTheNextAttempts) {
  LoginServer server;
  write_settings(server.url());
  LoginDialog d;
  sign_in(d, "branches", "demo");
  auto* branch = find<QComboBox>(d, "branch");
  auto* counter = find<QComboBox>(d, "counter");
  // The choice is hidden through its parent widget. isHidden() is used since isVisible() would be
  // false for everything in a dialog that is not shown.
  ASSERT_FALSE(branch->parentWidget()->isHidden());
  EXPECT_TRUE(counter->parentWidget()->isHidden());
  EXPECT_EQ(status(d), "Choose a branch, then sign in again.");
  // Being asked for a choice is a step forward, so the message does not use the danger tone.
  EXPECT_EQ(status_tone(d), "success");
  ASSERT_EQ(branch->count(), 2);
  EXPECT_EQ(branch->itemText(0), "North");
  EXPECT_EQ(branch->itemText(1), QString::fromUtf8("\u2014"));  // an option without a label
  EXPECT_EQ(d.focusWidget(), branch);
  EXPECT_EQ(find<QLineEdit>(d, "password")->text(), "demo");  // the password stays

  // Index 1 is branch 9; the kept password lets Enter alone send the next attempt.
  branch->setCurrentIndex(1);
  QTest::keyClick(find<QLineEdit>(d, "password"), Qt::Key_Return);
  wait_idle(d);
  EXPECT_FALSE(counter->parentWidget()->isHidden());
  EXPECT_EQ(status(d), "Choose the counter this till works on.");
  ASSERT_EQ(counter->count(), 2);
  EXPECT_EQ(counter->itemText(1), "Counter 2");

  counter->setCurrentIndex(1);
  QTest::mouseClick(find<QPushButton>(d, "primary"), Qt::LeftButton);
  wait_idle(d);
  ASSERT_EQ(d.result(), QDialog::Accepted);
  const auto logins = server.logins();
  // The three bodies build up: no choice, then branch 9, then branch 9 with counter 4. The branch
  // has to be sent again with the counter, since the server script keeps no state between
  // requests.
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_FALSE(logins[0].contains("branch_id"));
  EXPECT_EQ(logins[1]["branch_id"], 9);
  EXPECT_FALSE(logins[1].contains("sub_tenant_id"));
  EXPECT_EQ(logins[2]["branch_id"], 9);
  EXPECT_EQ(logins[2]["sub_tenant_id"], 4);
  EXPECT_EQ(kova::Settings::load()["sub_tenant_id"], 4);
}

TEST_F(LoginDialogTest, UnreachableServerWithoutARememberedSignInExplainsWhatToCheck) {
  // Nothing listens on this port and the new configuration folder holds no earlier sign-in, so
  // neither the server nor an offline sign-in can succeed.
  write_settings("http://127.0.0.1:" + std::to_string(closed_port()), {{"connect_timeout", 2}});
  LoginDialog d;
  sign_in(d, "demo", "demo");
  EXPECT_NE(d.result(), QDialog::Accepted);
  // Plain words: what failed and what to check; the network library's text only as a detail.
  EXPECT_EQ(status(d),
            QString::fromUtf8(
                "The server could not be reached: nothing answered at its address. Check the "
                "network cable or Wi-Fi, and the server address under the gear (\u2699) "
                "above."));
  EXPECT_EQ(status_tone(d), "danger");
  const QString details = find<QLabel>(d, "status")->toolTip();
  EXPECT_TRUE(details.startsWith("Details: ")) << details.toStdString();
  // The word "port" would show that the network library's own text had slipped into the message;
  // that text belongs in the tooltip.
  EXPECT_FALSE(status(d).contains("port")) << status(d).toStdString();
}

TEST_F(LoginDialogTest, UnreachableReasonsInPlainWords) {
  // Pairs a transport message with the reason shown for it. Addresses, ports and timings are
  // dropped, two wordings of a timeout share one reason, and unknown text such as "weird" gets the
  // general one.
  struct Case {
    const char* transport;
    const char* reason;
  } cases[] = {
      {"Cannot reach http://127.0.0.1:8000: Failed to connect to 127.0.0.1 port 8000 after 0 ms: "
       "Couldn't connect to "
       "server",
       "nothing answered at its address"},
      {"Server did not answer in time.", "it did not answer in time"},
      {"Cannot reach http://till.invalid: Could not resolve hostname",
       "its address could not be found"},
      {"Cannot reach x: Operation timed out after 5001 milliseconds", "it did not answer in time"},
      {"Cannot reach x: weird", "the network did not carry the request"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kova::unreachable_reason(c.transport), c.reason) << c.transport;
}

TEST_F(LoginDialogTest, EnterInTheUserNameBoxOnlyMovesToThePassword) {
  LoginServer server;
  write_settings(server.url(), {{"remember_username", false}});
  LoginDialog d;
  auto* u = find<QLineEdit>(d, "username");
  QTest::keyClicks(u, "demo");
  QTest::keyClick(u, Qt::Key_Return);
  // Return and the keypad's Enter are separate keys in Qt. Both must be stopped at this box,
  // because a QDialog otherwise hands them to its default button. keyClick() sends to the given
  // widget even after the focus has moved on.
  QTest::keyClick(u, Qt::Key_Enter);
  // Gives a sign-in started by mistake the chance to show itself before the checks.
  QCoreApplication::processEvents();
  EXPECT_FALSE(d.busy());
  EXPECT_EQ(status(d), "");
  EXPECT_EQ(d.focusWidget(), find<QLineEdit>(d, "password"));
  EXPECT_TRUE(server.logins().empty());
  EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, OfflineSignInThisTillCannotUseSaysBothAndKeepsWhatWasTyped) {
  {
    LoginServer server;
    write_settings(server.url(), {{"connect_timeout", 2}});
    LoginDialog online;
    // This success stores the sign-in that the later dialog tries to use offline.
    sign_in(online, "demo", "demo");
    ASSERT_EQ(online.result(), QDialog::Accepted);
  }  // the server is gone now, on the same address
  LoginDialog d;
  // Called with the offline session before it is accepted; the text returned is the reason to
  // refuse it.
  d.offline_check = [](const Json& session) {
    EXPECT_EQ(session["offline_login"], true);
    return QString("The server cannot be reached, and this till has no saved products yet.");
  };
  std::vector<std::pair<QString, QString>> warnings;
  QWidget* parent = nullptr;
  // Replaces the message box, which would otherwise wait for someone to close it, and keeps what
  // it would have said.
  d.show_warning = [&](QWidget* over, const QString& title, const QString& text) {
    parent = over;
    warnings.push_back({title, text});
  };
  sign_in(d, "demo", "demo");
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(parent, &d);  // over the dialog, which stays where it is
  EXPECT_EQ(warnings[0].first, "Cannot sign in offline");
  const QString text = warnings[0].second;
  EXPECT_TRUE(text.startsWith("The server could not be reached: nothing answered at its address."))
      << text.toStdString();
  EXPECT_TRUE(text.contains("no saved products yet")) << text.toStdString();
  EXPECT_TRUE(text.contains("Details: ")) << text.toStdString();
  EXPECT_EQ(status(d), "The server could not be reached, and this till cannot sign in offline.");
  EXPECT_EQ(find<QLineEdit>(d, "username")->text(), "demo");
  EXPECT_EQ(find<QLineEdit>(d, "password")->text(), "demo");
  // The offline session was offered to the check but must not remain after the refusal.
  EXPECT_TRUE(d.session().is_null());
}

TEST_F(LoginDialogTest, TheBranchAndCounterSignedInWithLastTimeArePreselected) {
  LoginServer server;
  write_settings(server.url());
  {
    LoginDialog first;
    sign_in(first, "branches", "demo");
    find<QComboBox>(first, "branch")->setCurrentIndex(1);  // branch 9
    QTest::keyClick(find<QLineEdit>(first, "password"), Qt::Key_Return);
    wait_idle(first);
    find<QComboBox>(first, "counter")->setCurrentIndex(1);  // counter 4
    QTest::keyClick(find<QLineEdit>(first, "password"), Qt::Key_Return);
    wait_idle(first);
    ASSERT_EQ(first.result(), QDialog::Accepted);
  }
  LoginDialog next;
  sign_in(next, "branches", "demo");
  // Compares the id stored with the entry, not its position in the list.
  EXPECT_EQ(find<QComboBox>(next, "branch")->currentData().toLongLong(), 9);
  // Nothing is picked by hand in this dialog: Enter sends the preselected branch, and later the
  // preselected counter.
  QTest::keyClick(find<QLineEdit>(next, "password"), Qt::Key_Return);
  wait_idle(next);
  EXPECT_EQ(find<QComboBox>(next, "counter")->currentData().toLongLong(), 4);
  QTest::keyClick(find<QLineEdit>(next, "password"), Qt::Key_Return);
  wait_idle(next);
  ASSERT_EQ(next.result(), QDialog::Accepted);
  // The list also holds the first dialog's three requests, so the last entry is the one to look
  // at.
  const auto logins = server.logins();
  EXPECT_EQ(logins.back()["branch_id"], 9);
  EXPECT_EQ(logins.back()["sub_tenant_id"], 4);
}

TEST_F(LoginDialogTest, BranchListOpensWithEveryEntryInSight) {
  // The list is measured in the application's own style, which is cleared at the end for the tests
  // that follow.
  kova::theme::apply(*qApp);
  LoginServer server;
  write_settings(server.url());
  LoginDialog d;
  d.show();
  sign_in(d, "branches", "demo");
  auto* branch = find<QComboBox>(d, "branch");
  branch->showPopup();
  QCoreApplication::processEvents();
  const int row = branch->view()->sizeHintForRow(0);
  // With rows 30 pixels high, for example, the visible part must be at least 60.
  EXPECT_GE(branch->view()->viewport()->height(), 2 * row);  // both branches, not one and a bit
  branch->hidePopup();
  qApp->setStyleSheet("");
}

TEST_F(LoginDialogTest, MaximisedFormKeepsAReadableWidthAndGrowingKeepsTheCentre) {
  kova::theme::apply(*qApp);
  LoginServer server;
  write_settings(server.url());
  LoginDialog d;
  d.show();
  d.showMaximized();
  d.resize(1800, 1000);  // offscreen windows may ignore maximising; the size is what matters
  QCoreApplication::processEvents();
  // The box stays within 300 to 460 pixels although the window is 1800 wide.
  EXPECT_LE(find<QLineEdit>(d, "username")->width(), 460);
  EXPECT_GE(find<QLineEdit>(d, "username")->width(), 300);
  d.showNormal();
  d.resize(620, 420);
  const QRect area = d.screen()->availableGeometry();
  // 310 and 210 are half of 620 and 420, so moving the top left corner there puts the middle of
  // the window on the middle of the screen area.
  d.move(area.center() - QPoint(310, 210));  // centred, with room to grow on every side
  QCoreApplication::processEvents();
  // Taken after the move has been processed, as the point that the growing window must keep.
  const QPoint centre = d.frameGeometry().center();
  sign_in(d, "branches", "demo");
  QTest::keyClick(find<QLineEdit>(d, "password"), Qt::Key_Return);
  wait_idle(d);  // both choices shown: the window grows
  // manhattanLength() adds the horizontal and vertical shift, so one pixel of rounding each way, 1
  // + 1 = 2, still passes.
  EXPECT_LE((d.frameGeometry().center() - centre).manhattanLength(), 2);
  qApp->setStyleSheet("");
}

TEST_F(LoginDialogTest, UnreachableServerWithARememberedSignInIsAcceptedOffline) {
  {
    LoginServer server;
    write_settings(server.url());
    LoginDialog online;
    sign_in(online, "demo", "demo");
    ASSERT_EQ(online.result(), QDialog::Accepted);
    // Gives the contrast for the later check: the same user signed in through a live server is not
    // marked offline.
    EXPECT_FALSE(online.client()->offline_login());
  }  // the server is gone now, on the same address
  LoginDialog d;
  // The same name and password as before, now compared with what the online sign-in left on this
  // till.
  sign_in(d, "demo", "demo");
  ASSERT_EQ(d.result(), QDialog::Accepted) << status(d).toStdString();
  EXPECT_TRUE(d.client()->offline_login());
  EXPECT_EQ(d.session()["offline_login"], true);
  EXPECT_EQ(d.session()["username"], "demo");
}

// A certificate nobody vouches for is not "server not running": the operator reads what it is.
TEST_F(LoginDialogTest, UntrustedCertificateIsNamedInTheStatusLine) {
  kova::test::UntrustedTlsServer server;
  if (!server.ok()) GTEST_SKIP() << "no openssl command to make a certificate";
  write_settings(server.url());
  LoginDialog d;
  sign_in(d, "demo", "demo");
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_TRUE(status(d).startsWith("The server's certificate could not be verified"))
      << status(d).toStdString();
  EXPECT_FALSE(status(d).contains("that KOVA is running")) << status(d).toStdString();
  EXPECT_EQ(status_tone(d), "danger");
  // The handshake failed before any request was sent, so the user name and password never reached
  // the server.
  EXPECT_EQ(server.answered(), 0);
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (!out.isEmpty()) {
    kova::theme::apply(*qApp);
    d.show();
    d.grab().save(QDir(out).filePath("login_certificate.png"));
    qApp->setStyleSheet("");
  }
}

TEST_F(LoginDialogTest, ChromeShowsServerAndTerminal) {
  write_settings("10.0.0.5:8000", {{"terminal", " b "}});
  LoginDialog d;
  EXPECT_EQ(find<QLabel>(d, "terminalBadge")->text(), "Terminal b");
  EXPECT_EQ(find<QLabel>(d, "serverHint")->text(), "http://10.0.0.5:8000");
  EXPECT_EQ(find<QLabel>(d, "muted")->text(), "10.0.0.5:8000");
  EXPECT_EQ(d.windowTitle(), "KOVA");
  EXPECT_GE(d.width(), 620);
  EXPECT_LE(d.width(), 780);
  kova::Settings none;
  // Saves default settings over the earlier ones, so the next dialog finds no terminal.
  none.save();
  LoginDialog fresh;
  EXPECT_EQ(find<QLabel>(fresh, "terminalBadge")->text(), "Terminal not yet assigned");
}

TEST_F(LoginDialogTest, SavedSettingsFromTheGearMakeTheNextAttemptUseANewClient) {
  LoginServer first, second;
  write_settings(first.url());
  LoginDialog d;
  sign_in(d, "branches", "demo");  // choices are shown for the first server
  auto before = d.client();
  // Takes the place of the settings window: it saves the second server's address and returns true
  // to say that something was saved.
  d.open_settings = [&](QWidget*) {
    kova::Settings s = kova::Settings::load();
    s.set_server_url(second.url());
    s.save();
    return true;
  };
  QTest::mouseClick(find<QPushButton>(d, "icon"), Qt::LeftButton);
  EXPECT_EQ(status(d), "Settings saved.");
  // The branches offered came from the first server and mean nothing to the second, so the choice
  // is put away.
  EXPECT_TRUE(find<QComboBox>(d, "branch")->parentWidget()->isHidden());
  EXPECT_EQ(find<QLabel>(d, "serverHint")->text(), QString::fromStdString(second.url()));
  sign_in(d, "demo", "demo");
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_NE(d.client(), before);
  EXPECT_EQ(d.client()->server_url(), second.url());
  // One request shows that the attempt after the change went to the new address.
  EXPECT_EQ(second.logins().size(), 1u);
}

TEST_F(LoginDialogTest, ErrorDescriptions) {
  EXPECT_EQ(
      LoginDialog::describe_error(
          std::make_exception_ptr(kova::OfflineError("Cannot reach x: refused"))),
      QString::fromUtf8(
          "The server could not be reached: nothing answered at its address. Check the network "
          "cable or Wi-Fi, and the server address under the gear (\u2699) above."));
  // The server's own message is shown as it is; the code "disabled" does not appear.
  EXPECT_EQ(LoginDialog::describe_error(
                std::make_exception_ptr(kova::ApiError("Account disabled.", "disabled"))),
            "Account disabled.");
  // Any other exception keeps its text behind a prefix that marks it as unexpected.
  EXPECT_EQ(LoginDialog::describe_error(std::make_exception_ptr(std::runtime_error("boom"))),
            "Unexpected error: boom");
}

// Renders the dialog in its looks for review when KOVA_SCREENSHOT_DIR is set: plain (with
// placeholders), ticked check box, choices with the branch list open, the longest
// message, and maximised.
TEST_F(LoginDialogTest, Screenshots) {
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "set KOVA_SCREENSHOT_DIR to write screenshots";
  kova::theme::apply(*qApp);
  LoginServer server;
  write_settings(server.url(), {{"terminal", "A"}, {"remember_username", false}});
  LoginDialog d;
  d.show();
  d.grab().save(QDir(out).filePath("login_plain.png"));
  find<QCheckBox>(d, "rememberUsername")->setChecked(true);
  sign_in(d, "branches", "demo");
  d.grab().save(QDir(out).filePath("login_branch.png"));
  auto* branch = find<QComboBox>(d, "branch");
  branch->showPopup();
  QCoreApplication::processEvents();
  // The open list is a window of its own, so a picture of the dialog would not include it.
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->grab().save(QDir(out).filePath("login_branch_list.png"));
  }
  branch->hidePopup();
  sign_in(d, "demo", "wrong");
  d.grab().save(QDir(out).filePath("login_error.png"));
  d.show_warning = [](QWidget*, const QString&, const QString&) {};
  kova::Settings s = kova::Settings::load();
  s.set_server_url("http://127.0.0.1:" + std::to_string(closed_port()));
  s.save();
  // A new dialog is needed to start from the changed address. No sign-in has succeeded in this
  // test, so none can be used offline and the message for an unreachable server stays on screen.
  LoginDialog far;
  far.show();
  sign_in(far, "demo", "demo");
  far.grab().save(QDir(out).filePath("login_unreachable.png"));
  far.resize(1600, 1000);
  QCoreApplication::processEvents();
  far.grab().save(QDir(out).filePath("login_maximised.png"));
  qApp->setStyleSheet("");
}

}  // namespace
