#pragma once
// A CUPS scheduler of the test's own, with its own configuration and local socket, stopped
// by pid when the object goes. Queues are added with lpadmin against its socket.
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace kova::test {

class PrivateCups {
 public:
  PrivateCups() = default;
  ~PrivateCups();
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  // Empty when running; else why it could not start (tests skip with it).
  std::string start();
  std::string error_log() const;
  // Runs lpadmin against this scheduler; empty on success, else its output.
  std::string lpadmin(const QStringList& args);
  const std::string& socket() const { return _socket; }

 private:
  QTemporaryDir _dir;
  QProcess _proc;
  std::string _socket;
};

}  // namespace kova::test
