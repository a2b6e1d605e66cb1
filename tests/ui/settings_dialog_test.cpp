// The settings dialog driven like an operator would: the passcode gate, dependent fields,
// save and reload, a folder that cannot be written, the connection test against the demo
// server and against unreachable or silent ones, and test prints to a TCP printer and to
// a private CUPS queue.
#include "ui/settings/settings_dialog.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/clock.h"
#include "core/settings.h"
#include "core/task_runner.h"
#include "core/text_file.h"
#include "core/update_platform.h"
#include "platform/cups_spooler.h"
#include "printing/escpos_decoder.h"
#include "printing/receipt_builder.h"
#include "printing/spooler.h"
#include "printing/transport_loopback.h"
#include "support/devserver_process.h"
#include "support/loopback_port.h"
#include "support/private_cups.h"
#include "support/update_fixtures.h"
#include "ui/settings/connection_text.h"
#include "ui/settings/open_settings.h"
#include "ui/settings/passcode_dialog.h"
#include "ui/settings/test_print.h"
#include "ui/settings/update_card.h"
#include "ui/theme.h"

namespace kova {
namespace {

// An upper limit, not a delay: the waits end as soon as their condition holds. It must stay above
// the 5-second request time-out that the silent-server test sets.
constexpr int WAIT_MS = 15000;

// Looks a widget up by object name and type, and reports the name when there is no match. EXPECT
// is used because ASSERT works only in functions that return void.
template <class T>
T* child(QWidget* parent, const char* name) {
  T* w = parent->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The settings as they are on disk, not as a dialog holds them. A missing file gives a null value,
// and malformed text gives a discarded value instead of an exception.
Json file_json() {
  return Json::parse(read_text_file(config_path()).value_or("null"), nullptr, false);
}

// Points the configuration folder at a temporary directory of its own for each test, so that no
// test reads or changes the settings of the user running it, or those left by another test.
class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", _dir.path().toUtf8());
  }
  void TearDown() override {
    qputenv("XDG_CONFIG_HOME", _old);
    // The installed platform outlives the dialog that used it. Clearing it puts the next test back
    // to a development run, even when this one stopped halfway.
    install_update_platform(nullptr);
  }
  // Goes through Settings::save(), so a test starts from a file written the way the application
  // writes it. It must be called before the dialog is created.
  void write_settings(const Json& values) {
    Settings s(values);
    ASSERT_TRUE(s.save());
  }
  // The line for the outcome of saving. The connection and print tests report in labels of their
  // own, read with result().
  static QString status(QWidget* d) { return d->findChild<QLabel*>("settingsStatus")->text(); }
  static bool status_is(QWidget* d, const QString& text) { return status(d) == text; }
  // The outcome of a test, shown under its button.
  static QString result(QWidget* d, const char* name) { return child<QLabel>(d, name)->text(); }
  // Success and failure are told apart by the theme colour found in the label's style sheet.
  static bool result_in(QWidget* d, const char* name, const char* colour) {
    return child<QLabel>(d, name)->styleSheet().indexOf(colour) != -1;
  }

  QTemporaryDir _dir;
  QByteArray _old;
};

TEST_F(SettingsDialogTest, PasscodeGateTrimsTheEntryAndOtherwiseSaysWrong) {
  PasscodeDialog gate("4739");
  auto* entry = child<QLineEdit>(&gate, "passcode");
  auto* error = child<QLabel>(&gate, "passcodeError");
  EXPECT_EQ(entry->echoMode(), QLineEdit::Password);
  gate.show();
  QTest::keyClicks(entry, "4730");
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(error->text(), "Wrong passcode.");
  // Rejected is the starting value of a dialog's result, so this and the visibility check together
  // show that the gate is still open.
  EXPECT_EQ(gate.result(), QDialog::Rejected);
  EXPECT_TRUE(gate.isVisible());
  EXPECT_EQ(entry->text(), "") << "the wrong digits are cleared for the next try";
  // The spaces are typed as keys, so the entry really holds them and the gate has to trim them.
  QTest::keyClicks(entry, " 4739 ");
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(gate.result(), QDialog::Accepted);
}

TEST_F(SettingsDialogTest, FiveWrongPasscodesMakeTheGateWaitAndSaySo) {
  // The wait is measured on this clock, so the test moves it on by hand and does not sit through
  // 30 seconds. The scoped object puts it in place for the length of the test.
  ManualClock clock(QDateTime(QDate(2026, 9, 5), QTime(10, 0)));
  ScopedClock scoped(clock);
  PasscodeDialog gate("4739");
  auto* entry = child<QLineEdit>(&gate, "passcode");
  auto* error = child<QLabel>(&gate, "passcodeError");
  auto* unlock = child<QPushButton>(&gate, "primary");
  gate.show();
  for (int i = 0; i < 5; ++i) {
    QTest::keyClicks(entry, "1111");
    QTest::keyClick(entry, Qt::Key_Return);
  }
  EXPECT_EQ(error->text(), "Too many wrong passcodes. Try again in 30 seconds.");
  EXPECT_FALSE(entry->isEnabled());
  EXPECT_FALSE(unlock->isEnabled());
  EXPECT_EQ(entry->text(), "");
  clock.advance_secs(10);
  // 30 seconds less the 10 that passed leaves 20. The dialog refreshes its text by itself, so the
  // test polls for up to 3 seconds of real time.
  QTRY_COMPARE_WITH_TIMEOUT(error->text(),
                            QString("Too many wrong passcodes. Try again in 20 seconds."), 3000);
  {
    PasscodeDialog reopened("4739");  // closing and opening again does not end the wait
    // The count of wrong entries is therefore held outside the dialog object: a new dialog starts
    // out locked.
    EXPECT_FALSE(child<QLineEdit>(&reopened, "passcode")->isEnabled());
  }
  // 10 and 20 seconds make up the full 30, so the entry opens again without the dialog being
  // reopened.
  clock.advance_secs(20);
  QTRY_VERIFY_WITH_TIMEOUT(entry->isEnabled(), 3000);
  EXPECT_TRUE(unlock->isEnabled());
  EXPECT_EQ(error->text(), "You can try again now.");
  // The end of a wait does not give five new tries. One more wrong entry locks the gate at once,
  // and for longer: 1 minute instead of 30 seconds.
  QTest::keyClicks(entry, "1111");
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(error->text(), "Too many wrong passcodes. Try again in 1 minute.");
  clock.advance_secs(60);
  QTRY_VERIFY_WITH_TIMEOUT(entry->isEnabled(), 3000);
  // Waiting does not use up the right passcode; it still opens the gate after the second wait.
  QTest::keyClicks(entry, "4739");
  QTest::keyClick(entry, Qt::Key_Return);
  EXPECT_EQ(gate.result(), QDialog::Accepted);
}

// open_settings() blocks in modal dialogs, so the test acts from timers that fire inside their
// event loops.
TEST_F(SettingsDialogTest, OpenSettingsUsesThePasscodeFromTheSettingsFile) {
  write_settings({{"settings_passcode", "1234"}});
  // The operator: first the old default (refused), then the configured code, then Save.
  QStringList seen;
  // A std::function, because it has to name itself to be scheduled again. The timers hold it by
  // reference, so it must live until the last of them has run.
  std::function<void()> operate = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* gate = qobject_cast<PasscodeDialog*>(modal)) {
      auto* entry = gate->findChild<QLineEdit*>("passcode");
      entry->setText("4739");
      gate->unlock();
      // The message is read right after the wrong code, before the second unlock() closes the
      // gate.
      seen << gate->findChild<QLabel*>("passcodeError")->text();
      entry->setText("1234");
      gate->unlock();
    } else if (auto* settings = qobject_cast<SettingsDialog*>(modal)) {
      settings->findChild<QLineEdit*>("terminalCode")->setText("q7");
      settings->save();
      // Saving closes the dialog and lets open_settings() return, so no further timer is set.
      return;
    }
    // Looks again in 20 ms, both when no dialog is up yet and after the gate, when the settings
    // dialog is still to come.
    QTimer::singleShot(20, operate);
  };
  // Must be set before the call below, which does not return until the dialogs are closed.
  QTimer::singleShot(20, operate);
  EXPECT_TRUE(open_settings(nullptr));
  EXPECT_EQ(seen, QStringList({"Wrong passcode."}));
  // The code typed as "q7" is stored in capitals.
  EXPECT_EQ(file_json()["terminal"], "Q7");

  // Closing the gate without a passcode ends the call with false.
  QTimer::singleShot(20, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(open_settings(nullptr));
}

TEST_F(SettingsDialogTest, DependentFieldsFollowTheirSwitches) {
  SettingsDialog d;
  auto* online = child<QRadioButton>(&d, "onlineMode");
  auto* offline = child<QRadioButton>(&d, "offlineMode");
  auto* manual = child<QRadioButton>(&d, "syncManual");
  auto* interval = child<QRadioButton>(&d, "syncInterval");
  auto* minutes = child<QComboBox>(&d, "syncMinutes");
  auto* cache = child<QCheckBox>(&d, "useCache");
  auto* trust = child<QCheckBox>(&d, "trustCache");
  auto* thermal = child<QCheckBox>(&d, "useThermal");
  QWidget* printer_fields[] = {
      child<QComboBox>(&d, "printerType"), child<QComboBox>(&d, "printerAddress"),
      child<QComboBox>(&d, "paperWidth"), child<QPushButton>(&d, "testPrint")};

  // The first four values are the switches and the last four the states expected. The sync radios
  // follow offline mode; the minutes need offline mode and the interval choice together, so only
  // the last case enables them; trust follows the cache, and the printer fields follow thermal
  // printing.
  struct Case {
    bool offline, interval, cache, thermal;
    bool radios_on, minutes_on, trust_on, printer_on;
  } cases[] = {
      {false, false, true, true, false, false, true, true},
      {false, true, true, true, false, false, true, true},
      {true, false, false, true, true, false, false, true},
      {true, true, true, false, true, true, true, false},
  };
  for (const auto& c : cases) {
    // The sync choice is made while it can be, then the mode is set.
    offline->setChecked(true);
    (c.interval ? interval : manual)->setChecked(true);
    (c.offline ? offline : online)->setChecked(true);
    cache->setChecked(c.cache);
    thermal->setChecked(c.thermal);
    // Added to each failure message, since all the cases run through the same checks.
    const std::string where =
        "case offline=" + std::to_string(c.offline) + " interval=" + std::to_string(c.interval);
    EXPECT_EQ(manual->isEnabled(), c.radios_on) << where;
    EXPECT_EQ(interval->isEnabled(), c.radios_on) << where;
    EXPECT_EQ(minutes->isEnabled(), c.minutes_on) << where;
    EXPECT_EQ(trust->isEnabled(), c.trust_on) << where;
    for (QWidget* w : printer_fields)
      EXPECT_EQ(w->isEnabled(), c.printer_on) << where << " " << w->objectName().toStdString();
  }
  // The two radio pairs are separate groups.
  offline->setChecked(true);
  // Radio buttons under one parent exclude each other by default. If the pairs shared a group,
  // choosing the interval would switch offline mode off.
  interval->setChecked(true);
  EXPECT_TRUE(offline->isChecked());
}

// Starts from a file with odd values, changes the fields through the widgets, then checks the file
// and a second dialog against them.
TEST_F(SettingsDialogTest, SaveWritesEveryFieldAndTheNextDialogShowsThem) {
  write_settings({{"offline_first_sync_minutes", 45},
                  {"app_mode", "kiosk"},
                  {"printer_type", "Serial"},
                  {"recent_servers", {"http://10.0.0.5:8000"}},
                  {"custom_key", "kept"}});
  {
    SettingsDialog d;
    // The stored 45, "kiosk" and "Serial" are not what the boxes show: each falls back to a choice
    // of its own instead of an empty box.
    EXPECT_EQ(child<QComboBox>(&d, "syncMinutes")->currentText(), "5 min");
    EXPECT_EQ(child<QComboBox>(&d, "appMode")->currentText(), "POS (Retail)");
    EXPECT_EQ(child<QComboBox>(&d, "printerType")->currentText(), "Windows printer name");
    auto* server = child<QComboBox>(&d, "serverUrl");
    QStringList items;
    for (int i = 0; i < server->count(); ++i) items << server->itemText(i);
    // Servers used before come first, then the local address, which is offered even though the
    // file does not list it.
    EXPECT_EQ(items, QStringList({"http://10.0.0.5:8000", "http://127.0.0.1:8000"}));
    // The file written above has no device id, so this one was made when the dialog opened.
    EXPECT_EQ(child<QLineEdit>(&d, "deviceId")->text().size(), 32);
    EXPECT_TRUE(child<QLineEdit>(&d, "deviceId")->isReadOnly());

    server->setEditText(" 192.168.1.50:8000/ ");
    child<QSpinBox>(&d, "connectTimeout")->setValue(7);
    child<QSpinBox>(&d, "requestTimeout")->setValue(45);
    child<QCheckBox>(&d, "verifySsl")->setChecked(false);
    child<QComboBox>(&d, "appMode")->setCurrentIndex(1);
    auto* terminal = child<QLineEdit>(&d, "terminalCode");
    terminal->setFocus();
    // The box takes four characters, so the fifth key is dropped; "b1xy" then becomes "B1XY" in
    // the file.
    QTest::keyClicks(terminal, "b1xyz");
    EXPECT_EQ(terminal->text(), "b1xy");
    child<QCheckBox>(&d, "trustCache")->setChecked(true);
    // Offline mode goes first, because the interval choice and its minutes are disabled without
    // it.
    child<QRadioButton>(&d, "offlineMode")->setChecked(true);
    child<QRadioButton>(&d, "syncInterval")->setChecked(true);
    child<QComboBox>(&d, "printerType")->setCurrentIndex(1);
    child<QComboBox>(&d, "printerAddress")->setEditText("  192.168.1.100:9100 ");
    child<QComboBox>(&d, "paperWidth")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(&d, "primary"), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  // Read after the dialog is gone, so only what reached the disk counts.
  const Json saved = file_json();
  EXPECT_EQ(saved["server_url"], "http://192.168.1.50:8000");
  // The new address goes to the front and the older one moves down. The local address was merely
  // offered in the list and is not stored as recent.
  EXPECT_EQ(saved["recent_servers"],
            Json::parse(R"(["http://192.168.1.50:8000", "http://10.0.0.5:8000"])"));
  EXPECT_EQ(saved["connect_timeout"], 7);
  EXPECT_EQ(saved["request_timeout"], 45);
  EXPECT_EQ(saved["verify_ssl"], false);
  EXPECT_EQ(saved["app_mode"], "restaurant");
  EXPECT_EQ(saved["terminal"], "B1XY");
  EXPECT_EQ(saved["trust_cache"], true);
  EXPECT_EQ(saved["offline_first"], true);
  EXPECT_EQ(saved["offline_first_sync"], "interval");
  // The box was never touched, yet 45 is replaced: saving writes the choice on show, which was 5
  // min.
  EXPECT_EQ(saved["offline_first_sync_minutes"], 5);
  EXPECT_EQ(saved["printer_type"], "network");
  EXPECT_EQ(saved["printer_address"], "192.168.1.100:9100");
  EXPECT_EQ(saved["paper_width"], 58);
  // A key the dialog does not know survives the save, so settings that belong to other parts are
  // not lost.
  EXPECT_EQ(saved["custom_key"], "kept");
  // Not in the starting file and not edited here, so this is the default passcode written out with
  // the rest.
  EXPECT_EQ(saved["settings_passcode"], "4739");

  SettingsDialog again;
  EXPECT_EQ(child<QComboBox>(&again, "serverUrl")->currentText(), "http://192.168.1.50:8000");
  EXPECT_EQ(child<QLineEdit>(&again, "terminalCode")->text(), "B1XY");
  EXPECT_TRUE(child<QRadioButton>(&again, "syncInterval")->isChecked());
  EXPECT_TRUE(child<QComboBox>(&again, "syncMinutes")->isEnabled());
  EXPECT_EQ(child<QComboBox>(&again, "paperWidth")->currentText(), "58mm");
  EXPECT_EQ(child<QComboBox>(&again, "printerAddress")->currentText(), "192.168.1.100:9100");
}

TEST_F(SettingsDialogTest, CancelWritesNothing) {
  // A till that already has its device id (a first opening makes and stores one).
  write_settings({{"terminal", "A"}, {"device_id", "0123456789abcdef0123456789abcdef"}});
  // Kept as raw text, so that even a rewrite with the same values but another layout would be
  // noticed.
  const auto before = read_text_file(config_path());
  SettingsDialog d;
  child<QLineEdit>(&d, "terminalCode")->setText("ZZ");
  QTest::mouseClick(child<QPushButton>(&d, "cancel"), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(read_text_file(config_path()), before);
}

TEST_F(SettingsDialogTest, UnwritableSettingsFolderKeepsTheDialogOpenWithTheMessage) {
  // The configuration folder would have to live inside a plain file: it cannot be made.
  QFile blocker(_dir.filePath("plain-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Any path below a plain file is invalid for every user, so the save fails even when the tests
  // run with full rights, which a read-only folder would not ensure.
  qputenv("XDG_CONFIG_HOME", _dir.filePath("plain-file").toUtf8());
  SettingsDialog d;
  d.show();
  child<QLineEdit>(&d, "terminalCode")->setText("B");
  d.save();
  EXPECT_EQ(status(&d),
            "Could not write the settings file. Check that this user can write to the application "
            "data folder.");
  EXPECT_NE(child<QLabel>(&d, "settingsStatus")->styleSheet().indexOf(theme::DANGER), -1);
  EXPECT_TRUE(d.isVisible());
  // The dialog must not close on a failed save, or the operator's entries would be lost along with
  // the message.
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(SettingsDialogTest, ConnectionTestReachesTheDemoServer) {
  // A running server for this test alone, stopped when the object goes out of scope.
  test::DevServer server;
  SettingsDialog d;
  d.show();
  child<QComboBox>(&d, "serverUrl")
      ->setEditText(QString::fromStdString(server.url()).remove("http://"));
  auto* test = child<QPushButton>(&d, "testConnection");
  QTest::mouseClick(test, Qt::LeftButton);
  // Disabled within the click itself, before any event runs, so a second click cannot start
  // another attempt.
  EXPECT_FALSE(test->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(
      result(&d, "connectionResult").startsWith(QString::fromUtf8("Connected — ")), WAIT_MS);
  EXPECT_TRUE(test->isEnabled());
  // "Connected — KOVA 1.0 · server time 16 Dec 2026 00:48", as a person writes it.
  const QRegularExpression reads(QString::fromUtf8(
      "^Connected — \\S.* · server time \\d{1,2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}$"));
  EXPECT_TRUE(reads.match(result(&d, "connectionResult")).hasMatch())
      << result(&d, "connectionResult").toStdString();
  EXPECT_TRUE(result_in(&d, "connectionResult", theme::SUCCESS));
  // Beside its button, not at the foot of the scrolling page.
  auto* shown = child<QLabel>(&d, "connectionResult");
  EXPECT_TRUE(shown->isVisible());
  // The two widgets may have different parents, so both are mapped to the dialog before their
  // heights are compared. Under 60 pixels apart counts as beside each other.
  EXPECT_LT(std::abs(shown->mapTo(&d, QPoint()).y() - test->mapTo(&d, QPoint()).y()), 60);
  if (const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR"); !out.isEmpty())
    d.grab().save(QDir(out).filePath("settings_connection_result.png"));
  // The line used for saving stays empty, because the outcome belongs next to its own button.
  EXPECT_EQ(status(&d), "");
  // Testing saves nothing.
  EXPECT_EQ(Settings::load().server_url(), DEFAULT_SERVER_URL);
}

TEST_F(SettingsDialogTest, ConnectionTestNeverHoldsUpTheWindow) {
  SettingsDialog d;
  d.show();
  auto* test = child<QPushButton>(&d, "testConnection");
  // Closed port: refused at once, reported in red.
  child<QComboBox>(&d, "serverUrl")->setEditText(QString::fromStdString(test::closed_url()));
  QTest::mouseClick(test, Qt::LeftButton);
  // The button comes back when the attempt is over, whatever the outcome, so it marks the end
  // without relying on any message.
  QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), WAIT_MS);
  EXPECT_FALSE(result(&d, "connectionResult").startsWith("Contacting"))
      << result(&d, "connectionResult").toStdString();
  EXPECT_TRUE(result_in(&d, "connectionResult", theme::DANGER));

  // A server that takes the connection and never answers: the click returns at once and
  // the window keeps working while the attempt waits for its time-out.
  auto silent = std::make_unique<test::LoopbackPrinter>(false);
  const QString url = "http://127.0.0.1:" + QString::number(silent->port());
  child<QComboBox>(&d, "serverUrl")->setEditText(url);
  // Long enough that the attempt is still open at the checks 300 ms later, and short enough to end
  // well inside WAIT_MS.
  child<QSpinBox>(&d, "requestTimeout")->setValue(5);
  QTest::mouseClick(test, Qt::LeftButton);
  // Read before the event loop runs again, so the text must have been set by the click itself.
  EXPECT_EQ(result(&d, "connectionResult"),
            QString::fromUtf8("Contacting ") + url + QString::fromUtf8(" …"));
  bool timer_ran = false;
  // A 50 ms timer can fire during the 300 ms wait only if the event loop is free. If the attempt
  // ran on this thread, the window would be held and the button back by then.
  QTimer::singleShot(50, [&] { timer_ran = true; });
  QTest::qWait(300);
  EXPECT_TRUE(timer_ran);
  EXPECT_FALSE(test->isEnabled());
  EXPECT_TRUE(result(&d, "connectionResult").startsWith("Contacting"))
      << "the attempt ended early: " << result(&d, "connectionResult").toStdString();
  QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), WAIT_MS);
  EXPECT_TRUE(result_in(&d, "connectionResult", theme::DANGER))
      << result(&d, "connectionResult").toStdString();
}

TEST_F(SettingsDialogTest, TestPrintReachesATcpPrinterAsTheTestReceipt) {
  // The receipt carries the day it is printed on, and the time.
  ManualClock clock(QDateTime(QDate(2027, 1, 17), QTime(13, 35)));
  ScopedClock use(clock);
  test::LoopbackPrinter printer;
  SettingsDialog d;
  child<QComboBox>(&d, "printerType")->setCurrentIndex(1);
  child<QComboBox>(&d, "printerAddress")
      ->setEditText("127.0.0.1:" + QString::number(printer.port()));
  // The second choice is the 58 mm paper, which is why the expected receipt below is built 32
  // characters wide.
  child<QComboBox>(&d, "paperWidth")->setCurrentIndex(1);
  QTest::mouseClick(child<QPushButton>(&d, "testPrint"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(result(&d, "printResult"), QString("Test receipt sent."), WAIT_MS);
  const std::string received = printer.received();
  // The bytes must match a receipt built here from the same payload. That works only while the
  // clock stands still, since the receipt prints the time. EXPECT_TRUE keeps printer control bytes
  // out of a failure message.
  EXPECT_TRUE(received == build_receipt(test_sale_payload(), nullptr, test_print_tenant(), 32));
  // The same bytes decoded to plain text, so the wording is checked as well and not just that both
  // sides were built alike.
  const std::string text = test::join_lines(test::decode_escpos(received));
  for (const char* expected :
       {"KOVA TEST PRINT", "This is a test receipt", "Invoice: TEST", "Customer: Test Customer",
        "Test Item", "GRAND TOTAL               550.00", "17/01/2027 13:35"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
}

TEST(ConnectionText, ReadsAsAPersonWouldWriteIt) {
  // Offsets are not applied: 23:59:59+05:00 reads as 23:59. A version may be a number, and "?" is
  // left out. A time that cannot be read is shown as it came, and a reply without a service name
  // is called KOVA.
  const std::pair<Json, const char*> cases[] = {
      {{{"service", "KOVA"},
        {"version", "1.2"},
        {"server_time", "2026-12-16T00:48:03.164000+00:00"}},
       "Connected — KOVA 1.2 · server time 16 Dec 2026 00:48"},
      {{{"service", "KOVA"}, {"server_time", "2026-12-16T09:05:00Z"}},
       "Connected — KOVA · server time 16 Dec 2026 09:05"},
      {{{"version", 2}, {"server_time", "2026-03-01 23:59:59+05:00"}},
       "Connected — KOVA 2 · server time 1 Mar 2026 23:59"},
      {{{"service", "Shop"}, {"version", "?"}, {"server_time", "soon"}},
       "Connected — Shop · server time soon"},
      {Json::object(), "Connected — KOVA"},
  };
  for (const auto& [reply, text] : cases) EXPECT_EQ(connected_text(reply), text) << reply.dump();
}

// A wheel notch over a drop-down or a number box scrolls the page unless the box has the
// focus: scrolling down the dialog never changes the printer type.
TEST_F(SettingsDialogTest, TheWheelChangesABoxOnlyWhenItHasTheFocus) {
  SettingsDialog d;
  // Made small on purpose, so that the page is taller than its view; the check on the bar's
  // maximum confirms that there is something to scroll.
  d.resize(580, 420);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  auto* type = child<QComboBox>(&d, "printerType");
  auto* connect_timeout = child<QSpinBox>(&d, "connectTimeout");
  QScrollBar* bar = d.scroll_area()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // Sends one notch downwards to the middle of a widget; Qt counts 120 units to a notch, and
  // negative is down. Qt passes a wheel event that the widget ignores on to its parent, which is
  // how it reaches the scroll area.
  auto notch = [](QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
  };
  // Takes the focus away from both boxes, as either one might have it after the dialog opens.
  d.setFocus();
  for (QWidget* box : std::initializer_list<QWidget*>{type, connect_timeout}) {
    const int index = type->currentIndex();
    const int seconds = connect_timeout->value();
    const int scrolled = bar->value();
    notch(box);
    EXPECT_EQ(type->currentIndex(), index);
    EXPECT_EQ(connect_timeout->value(), seconds);
    EXPECT_GT(bar->value(), scrolled) << "the page scrolls instead";
    // Back to the top, so that the second box also has room to scroll down.
    bar->setValue(0);
  }
  type->setFocus();
  // Read again after the focus change. The list must have an entry below this one for the notch to
  // have an effect.
  const int index = type->currentIndex();
  notch(type);
  EXPECT_NE(type->currentIndex(), index) << "a focused drop-down still takes the wheel";
}

TEST_F(SettingsDialogTest, TestPrintWithoutAPortShowsTheTransportMessage) {
  SettingsDialog d;
  child<QComboBox>(&d, "printerType")->setCurrentIndex(1);
  // An address without a port, which the network choice needs. The message has to name the
  // expected form.
  child<QComboBox>(&d, "printerAddress")->setEditText("192.168.1.100");
  QTest::mouseClick(child<QPushButton>(&d, "testPrint"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(&d, "testPrint")->isEnabled(), WAIT_MS);
  EXPECT_TRUE(result(&d, "printResult").contains("host:port"))
      << result(&d, "printResult").toStdString();
  EXPECT_TRUE(result_in(&d, "printResult", theme::DANGER));
}

TEST_F(SettingsDialogTest, TestPrintThroughAPrivateCupsQueue) {
  test::PrivateCups cups;
  // An empty string means that the scheduler is up; otherwise it is the reason, and the test is
  // skipped on machines that cannot run one.
  const std::string why = cups.start();
  if (!why.empty()) GTEST_SKIP() << "no private CUPS scheduler: " << why;
  ManualClock clock(QDateTime(QDate(2026, 9, 5), QTime(13, 35)));
  ScopedClock use(clock);
  test::LoopbackPrinter printer;
  const QString uri = "socket://127.0.0.1:" + QString::number(printer.port());
  // The raw model makes the queue pass the data on unchanged, so the bytes that arrive can be
  // compared with the receipt. An empty answer from lpadmin means that it succeeded.
  ASSERT_EQ(cups.lpadmin({"-p", "kova-settings", "-E", "-v", uri, "-m", "raw"}), "")
      << cups.error_log();
  // Must come before the dialog is created, because the dialog offers the queues of the installed
  // spooler.
  install_spooler(std::make_shared<CupsSpooler>(cups.socket()));

  SettingsDialog d;
  auto* address = child<QComboBox>(&d, "printerAddress");
  EXPECT_EQ(address->findText("kova-settings"), 0) << "the system's queues are offered";
  address->setEditText("kova-settings");
  QTest::mouseClick(child<QPushButton>(&d, "testPrint"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(result(&d, "printResult"), QString("Test receipt sent."), WAIT_MS);
  // The paper width was left as it was, so the receipt is 48 characters wide here, not 32.
  EXPECT_TRUE(printer.received() ==
              build_receipt(test_sale_payload(), nullptr, test_print_tenant(), 48))
      << cups.error_log();
  // The spooler is shared by the whole process and TearDown does not reset it, so it is removed
  // here.
  install_spooler(nullptr);
}

// An installed build as the updater sees it, in a temporary folder.
class InstalledBuild : public UpdatePlatform {
 public:
  // Makes two empty files, the program and its manifest, in the given folder. Each QFile is a
  // temporary, so the file is closed again by the end of its line.
  explicit InstalledBuild(const QString& dir) : _exe(QDir(dir).filePath("KOVADesktop")) {
    QFile(_exe).open(QIODevice::WriteOnly);
    QFile(_exe + ".manifest").open(QIODevice::WriteOnly);
    _temp = dir;
  }
  std::string exe_name() const override { return "KOVADesktop"; }
  std::string running_executable() const override { return _exe.toStdString(); }
  std::string scratch_root() const override { return _temp.toStdString(); }
  // Does nothing, so the unsigned test archive gets as far as the handover.
  void verify_publisher(const std::string&) const override {}
  // Starts no process. It only notes the folder of unpacked files for the test to look at.
  void start_handover(const std::string&, const std::string&,
                      const std::string& files) const override {
    handed_over = files;
  }
  // Mutable, because the overridden method that fills it is const.
  mutable std::string handed_over;

 private:
  QString _exe;
  QString _temp;
};

// Three situations in turn: no installed build, an installed build without a task runner, and an
// installed build whose update server cannot be reached.
TEST_F(SettingsDialogTest, UpdateCardAnswersForEachKindOfRun) {
  {
    SettingsDialog d;  // a development run
    EXPECT_FALSE(child<QPushButton>(&d, "checkUpdate")->isEnabled());
    EXPECT_EQ(child<QLabel>(&d, "updateStatus")->text(),
              "Only available in the installed build, not this dev run.");
  }
  QTemporaryDir install;
  install_update_platform(std::make_shared<InstalledBuild>(install.path()));
  {
    SettingsDialog d;  // opened from the sign-in dialog: no runner
    auto* check = child<QPushButton>(&d, "checkUpdate");
    ASSERT_TRUE(check->isEnabled());
    QTest::mouseClick(check, Qt::LeftButton);
    // The button is enabled, but without a runner the download has nowhere to run, so the click is
    // answered with a message.
    EXPECT_EQ(child<QLabel>(&d, "updateStatus")->text(),
              "No background task runner available here.");
  }
  TaskRunner runner;
  SettingsDialog d(nullptr, &runner);
  d.update_card()->update_url = test::closed_url() + "/KOVADesktop_update.zip";
  // The test addresses are plain http on this machine, which the card takes only with this set.
  d.update_card()->allow_loopback_http = true;
  bool quit = false;
  // Replaced before the click, since the real action would end the test program. The flag shows
  // whether it was asked for.
  d.update_card()->quit_application = [&] { quit = true; };
  auto* check = child<QPushButton>(&d, "checkUpdate");
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_FALSE(check->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(check->isEnabled(), WAIT_MS);
  EXPECT_TRUE(child<QLabel>(&d, "updateStatus")
                  ->text()
                  .startsWith("Update failed: Could not reach the update server: "))
      << child<QLabel>(&d, "updateStatus")->text().toStdString();
  // The bar is put away after a failure, and the application keeps running.
  EXPECT_TRUE(child<QProgressBar>(&d, "updateProgress")->isHidden());
  EXPECT_FALSE(quit);
}

TEST_F(SettingsDialogTest, UpdateCardShowsProgressThenHandsOverAndQuits) {
  QTemporaryDir install;
  auto platform = std::make_shared<InstalledBuild>(install.path());
  install_update_platform(platform);
  const std::string zip_path = install.filePath("served.zip").toStdString();
  // Large enough for the archive to be sent in three pieces of at most 110000 bytes.
  const std::vector<test::ZipMember> files{{"KOVADesktop", std::string(300000, 'x')},
                                           {"KOVADesktop.manifest", "m"}};
  auto members = files;
  // The manifest describes the other members and not itself, so it is built from files and then
  // added to the copy.
  members.push_back({"update_manifest.txt", test::update_manifest("99.0", files)});
  ASSERT_TRUE(test::write_zip(zip_path, members));
  const std::string archive = read_text_file(zip_path).value_or("");
  httplib::Server server;
  // Three pieces a little apart, so the window sees the download move.
  server.Get("/KOVADesktop_update.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(archive.size(), "application/zip",
                             [&](size_t offset, size_t, httplib::DataSink& sink) {
                               // Called once for each piece. The pause gives the window time to
                               // show one amount before the next arrives.
                               std::this_thread::sleep_for(std::chrono::milliseconds(150));
                               return sink.write(archive.data() + offset,
                                                 std::min<size_t>(110000, archive.size() - offset));
                             });
  });
  // The port is known before the thread starts, so the address can be put together without waiting
  // for the server.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  TaskRunner runner;
  SettingsDialog d(nullptr, &runner);
  d.update_card()->update_url =
      "http://127.0.0.1:" + std::to_string(port) + "/KOVADesktop_update.zip";
  d.update_card()->allow_loopback_http = true;
  bool quit = false;
  d.update_card()->quit_application = [&] { quit = true; };
  auto* status = child<QLabel>(&d, "updateStatus");
  auto* bar = child<QProgressBar>(&d, "updateProgress");
  QStringList seen;
  int bar_maximum = -1;
  QTimer watch;
  // Notes each new status text and the largest maximum of the bar. Both have to be gathered on the
  // way, because the texts are replaced and the bar is hidden at the end.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (seen.isEmpty() || seen.back() != status->text()) seen << status->text();
    bar_maximum = std::max(bar_maximum, bar->maximum());
  });
  watch.start(1);
  QTest::mouseClick(child<QPushButton>(&d, "checkUpdate"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(quit, WAIT_MS);
  watch.stop();
  // Stopping the server ends its listening call; without that the join would wait for ever.
  server.stop();
  serving.join();
  EXPECT_EQ(status->text(), QString::fromUtf8("Update downloaded. Restarting…"));
  EXPECT_TRUE(seen.contains(QString::fromUtf8("Checking for update…")))
      << seen.join(" | ").toStdString();
  // The first piece: 110000 / 1024 is 107.4, shown as 107 KB.
  EXPECT_TRUE(seen.contains(QString::fromUtf8("Downloading update… 107 KB")))
      << seen.join(" | ").toStdString();
  // The bar runs in bytes up to the full size of the archive, which the server announces.
  EXPECT_EQ(bar_maximum, static_cast<int>(archive.size()));
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(platform->handed_over.empty());
  // The pretend handover used nothing from the unpacked folder, so the test removes it.
  QDir(QString::fromStdString(platform->handed_over)).removeRecursively();
}

// The passcode gate and the settings dialog at the top and the bottom of its scrolling
// area, sized for a 768-pixel screen, for review when KOVA_SCREENSHOT_DIR is set.
TEST_F(SettingsDialogTest, Screenshots) {
  const QByteArray out = qgetenv("KOVA_SCREENSHOT_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "set KOVA_SCREENSHOT_DIR to write screenshots";
  theme::apply(*qApp);
  PasscodeDialog gate("4739");
  gate.show();
  gate.findChild<QLineEdit*>("passcode")->setText("12");
  gate.unlock();
  QTest::qWait(50);
  gate.grab().save(QDir(out).filePath("settings_passcode.png"));
  // With the wrong entry above, four more make five, which is what starts the wait.
  for (int i = 0; i < 4; ++i) {
    gate.findChild<QLineEdit*>("passcode")->setText("1111");
    gate.unlock();
  }
  QTest::qWait(50);
  gate.grab().save(QDir(out).filePath("settings_passcode_wait.png"));

  SettingsDialog d;
  // Lifts the dialog's own height limit, so that the size set next does not depend on the screen
  // the test runs on.
  d.setMaximumHeight(QWIDGETSIZE_MAX);
  // 90 per cent of 768 is 691, so the limit of 680 applies.
  d.resize(580, std::min(680, static_cast<int>(768 * 0.9)));
  d.show();
  QTest::qWait(50);
  d.grab().save(QDir(out).filePath("settings_top.png"));
  QScrollBar* bar = d.scroll_area()->verticalScrollBar();
  // Scrolled to the very end for the second picture, which shows the fields that the first one
  // cuts off.
  bar->setValue(bar->maximum());
  QTest::qWait(50);
  d.grab().save(QDir(out).filePath("settings_bottom.png"));
}

}  // namespace
}  // namespace kova
