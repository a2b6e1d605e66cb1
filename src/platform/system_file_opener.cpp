/*
 * Starts the handler program as a detached process with the file's path as its argument.
 */
#include "platform/system_file_opener.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace kova {

SystemFileOpener::SystemFileOpener(std::string program) : _program(std::move(program)) {}

void SystemFileOpener::open(const std::string& path) {
  const QString program = QString::fromStdString(_program);
  // Only a failed start throws; the handler's own exit code is not seen.
  if (!QProcess::startDetached(program, QStringList{QString::fromStdString(path)})) {
    throw std::runtime_error("could not start " + _program);
  }
}

}  // namespace kova
