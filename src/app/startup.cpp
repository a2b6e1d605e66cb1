#include "app/startup.h"

#include <QApplication>

namespace kova {
int run(int argc, char** argv) {
  QApplication app(argc, argv);
  return 0;
}
}  // namespace kova
