// The system file opener starts its handler with the path as one argument (no shell), and
// reports a handler that cannot be started.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/system_file_opener.h"

namespace kova {
namespace {

TEST(SystemFileOpener, PassesThePathAsOneArgumentWithoutAShell) {
  QTemporaryDir dir;
  // A path a shell would split and expand; "touch" must create exactly this file.
  const QString path = dir.filePath("invoice 1; rm -rf $HOME.html");
  SystemFileOpener opener("touch");
  opener.open(path.toStdString());
  for (int i = 0; i < 200 && !QFile::exists(path); ++i) QThread::msleep(10);
  EXPECT_TRUE(QFile::exists(path));
}

TEST(SystemFileOpener, MissingHandlerIsAnError) {
  SystemFileOpener opener("/nonexistent/kova-open-handler");
  EXPECT_THROW(opener.open("/tmp/x.html"), std::runtime_error);
}

}  // namespace
}  // namespace kova
