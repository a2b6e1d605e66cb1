/*
 * Runs the demo server as a child process on the loopback address and learns its URL and port from
 * the first line it prints. Construction blocks until that line arrives or throws. The data
 * directory outlives each process, so a restart finds the same files.
 */
#include "support/devserver_process.h"

#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace kova::test {

DevServer::DevServer(DevServerOptions options)
    : _options(std::move(options)), _dir(std::make_unique<QTemporaryDir>()) {
  _data_dir = _dir->path().toStdString();
  _start(0);
}

// Stopping here ends the server before the members, including the temporary directory, are
// destroyed.
DevServer::~DevServer() { stop(); }

const std::string& DevServer::data_dir() const { return _data_dir; }

bool DevServer::running() const { return _process && _process->state() == QProcess::Running; }

void DevServer::_start(int port) {
  QStringList args{"--host",           "127.0.0.1",
                   "--port",           QString::number(port),
                   "--data",           QString::fromStdString(_data_dir),
                   "--seed-products",  QString::number(_options.seed_products),
                   "--seed-customers", QString::number(_options.seed_customers)};
  if (_options.enable_faults) args << "--enable-faults";
  for (const auto& a : _options.extra_args) args << QString::fromStdString(a);

  _process = std::make_unique<QProcess>();
  // Errors go straight to the test's own stderr, leaving stdout to carry the address line.
  _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  _process->start(QStringLiteral(KOVA_DEVSERVER_PATH), args);
  if (!_process->waitForStarted(10000)) throw std::runtime_error("demo server did not start");

  // The server prints one line ending in its address when it is ready.
  QByteArray line;
  // Output may arrive in pieces, so it is gathered up to a newline; the 60 seconds apply to each
  // wait, not the whole loop.
  while (!line.contains('\n')) {
    if (!_process->waitForReadyRead(60000))
      throw std::runtime_error("demo server never became ready");
    line += _process->readAll();
  }
  const QString first = QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
  const int at = first.indexOf("http://");
  if (at < 0) throw std::runtime_error("demo server printed no address: " + first.toStdString());
  _url = first.mid(at).toStdString();
  _port = first.mid(first.lastIndexOf(':') + 1).toInt();
}

void DevServer::stop() {
  if (!_process) return;
  if (_process->state() != QProcess::NotRunning) {
    _process->terminate();
    if (!_process->waitForFinished(5000)) {
      _process->kill();
      _process->waitForFinished(5000);
    }
  }
  _process.reset();
}

void DevServer::restart() {
  // Reusing the port keeps URLs already handed out valid; the first start passes 0.
  const int port = _port;
  stop();
  _start(port);
}

}  // namespace kova::test
