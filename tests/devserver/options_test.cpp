// The demo server's command line: a port already in use is refused, --help tells a
// newcomer everything needed to use it.
#include <gtest/gtest.h>

#include <QProcess>

#include "support/devserver_process.h"

namespace kova::test {
namespace {

// Runs the demo server's program as a child process and judges it by its exit code and printed
// text. The port test keeps a first server alive and starts a second on the same port, which must
// give up by itself without disturbing the first. The help test needs no running server.
TEST(DevServerOptions, SecondServerOnAPortInUseStopsWithAClearMessage) {
  DevServer first(DevServerOptions{20, 5, false, {}});
  QProcess second;
  second.start(
      QStringLiteral(KOVA_DEVSERVER_PATH),
      {"--port", QString::number(first.port()), "--seed-products", "20", "--seed-customers", "5"});
  ASSERT_TRUE(second.waitForStarted(10000));
  // A second server that stays up would block the test, so it is killed after 60 seconds and
  // waited for before the QProcess goes away.
  if (!second.waitForFinished(60000)) {
    second.kill();
    second.waitForFinished(5000);
    FAIL() << "a second server kept running on port " << first.port();
  }
  EXPECT_NE(second.exitCode(), 0);
  // The word must not appear even briefly, because a script waiting for it would take the start as
  // successful.
  EXPECT_EQ(second.readAllStandardOutput().toStdString().find("listening"), std::string::npos);
  const std::string err = second.readAllStandardError().toStdString();
  EXPECT_NE(err.find("already in use"), std::string::npos) << err;
  EXPECT_TRUE(first.running());
}

TEST(DevServerOptions, HelpListsEveryOptionTheUsersAndTheControlEndpoint) {
  QProcess help;
  help.start(QStringLiteral(KOVA_DEVSERVER_PATH), {"--help"});
  ASSERT_TRUE(help.waitForFinished(10000));
  EXPECT_EQ(help.exitCode(), 0);
  const std::string text = help.readAllStandardOutput().toStdString();
  // Add a new option here as well, so that the help text cannot fall behind.
  for (const char* needed : {"--host", "--port", "--data", "--seed-products", "--seed-customers",
                             "--enable-faults", "--session-idle", "--demo-password", "--verbose",
                             "--help", "branches", "counters", "/__control__/", "Example"})
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
}

}  // namespace
}  // namespace kova::test
