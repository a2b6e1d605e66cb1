/*
 * Writes a complete cupsd configuration into a temporary folder, runs the daemon as a child
 * process and polls its Unix socket until a connection succeeds. start() must come before
 * lpadmin(), which passes on the socket path set there. The destructor ends the daemon in its
 * body, so the process is dealt with before the temporary folder is removed.
 */
#include "support/private_cups.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <chrono>
#include <cstdio>

namespace kova::test {
namespace {

bool write_text(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // The expected size is taken from the UTF-8 bytes because a QString counts UTF-16 units: "é" is
  // one unit but two bytes.
  return f.write(text.toUtf8()) == text.toUtf8().size();
}

// A successful connect shows that the daemon is listening, which the mere presence of the socket
// file would not.
bool socket_accepts(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::string PrivateCups::start() {
  if (::geteuid() != 0) return "a private CUPS scheduler needs root here";
  if (!QFile::exists("/usr/sbin/cupsd")) return "cupsd is not installed";
  if (!_dir.isValid()) return "no temporary folder";
  const QString d = _dir.path();
  // QTemporaryDir creates its folder for the owner alone; mode 0755 lets processes running as
  // other users reach the socket and the folders below it.
  QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                               QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                               QFile::ExeOther);
  for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd"})
    QDir(d).mkpath(sub);
  _socket = (d + "/cups.sock").toStdString();
  const QString conf =
      "Listen " + d +
      "/cups.sock\nLogLevel warn\nBrowsing Off\nWebInterface No\n"
      "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  const QString files = "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                        "/spool/tmp\nCacheDir " + d + "/cache\nStateDir " + d +
                        "/state\nErrorLog " + d + "/log/error_log\nAccessLog " + d +
                        "/log/access_log\nPageLog " + d +
                        "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
  if (!write_text(d + "/cupsd.conf", conf) || !write_text(d + "/cups-files.conf", files))
    return "cannot write config";
  _proc.setProcessChannelMode(QProcess::MergedChannels);
  // -f keeps cupsd in the foreground, so _proc follows the daemon itself and its pid is the one
  // the destructor signals.
  _proc.start("/usr/sbin/cupsd", {"-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
  if (!_proc.waitForStarted(5000))
    return "cupsd did not start: " + _proc.errorString().toStdString();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (socket_accepts(_socket)) return {};
    if (_proc.state() != QProcess::Running) break;
    QThread::msleep(20);
  }
  return "cupsd did not come up: " + _proc.readAll().toStdString() + error_log();
}

std::string PrivateCups::error_log() const {
  QFile f(_dir.path() + "/log/error_log");
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

std::string PrivateCups::lpadmin(const QStringList& args) {
  QProcess p;
  // Merged so that the text returned on failure includes what lpadmin wrote to stderr.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("/usr/sbin/lpadmin", QStringList{"-h", QString::fromStdString(_socket)} + args);
  // A process that never started also gives false here, so a missing lpadmin yields this same
  // message.
  if (!p.waitForFinished(10000)) return "lpadmin did not finish";
  return p.exitCode() == 0 ? std::string() : p.readAll().toStdString();
}

PrivateCups::~PrivateCups() {
  const qint64 pid = _proc.processId();
  // A scheduler that was never started has pid 0; kill() with 0 would signal the test's own
  // process group.
  if (pid > 0 && _proc.state() == QProcess::Running) {
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!_proc.waitForFinished(5000)) {
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      _proc.waitForFinished(2000);
    }
  }
}

}  // namespace kova::test
