// The printing suite draws with Qt; make it start the same way with or without a display
// and in every runner, including the test listing that the build performs.
#include <QByteArray>
#include <QtGlobal>

extern "C" const char* __lsan_default_suppressions() {
  // Process-wide singletons of the Qt platform plugin and font stack, freed only at unload.
  return "leak:libQt5Gui.so\nleak:libfontconfig.so\nleak:libQt5Core.so\n";
}

namespace {

struct OffscreenByDefault {
  OffscreenByDefault() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
      qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
  }
} offscreen_by_default;

}  // namespace
