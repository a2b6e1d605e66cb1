// Test entry point: Qt needs an application object before timers, signals or widgets.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#ifdef KOVA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// The leak checker reads tests/lsan.supp even when a test runs without ctest's
// environment (ctest's test discovery runs the executables bare).
extern "C" const char* __lsan_default_suppressions() {
  static const std::string text = [] {
    std::ifstream in(KOVA_LSAN_SUPPRESSIONS);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }();
  return text.c_str();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests never need a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TestApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
