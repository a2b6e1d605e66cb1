#pragma once
// Spins the GUI event loop until a condition holds, for tests of objects that answer on it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kova::test {

// Spins the event loop until `done` holds or `ms` pass; returns whether it holds.
template <class Pred>
bool pump_until(Pred done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return done();
}

}  // namespace kova::test
