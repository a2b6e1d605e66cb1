#pragma once
// The one clock of the program. Everything that reads the time (slip dates and their
// midnight roll-over, draft times, server-time offsets, purge ages) asks this, so tests
// can set the time instead of sleeping.
#include <QDateTime>
#include <mutex>

namespace kova {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;  // local wall time
  QDate today() const { return now().date(); }
  double unix_seconds() const { return now().toMSecsSinceEpoch() / 1000.0; }

  // The clock in use; the system clock unless a test installed another.
  static Clock& current();
  // Installs `clock` (not owned; nullptr restores the system clock).
  static void install(Clock* clock);
};

// A clock that stands still until told otherwise; for tests. Threads may read it at once:
// each reading is a QDateTime of its own (a shared one caches its local-time fields lazily,
// and two threads filling that cache at once can read a wrong date).
class ManualClock : public Clock {
 public:
  explicit ManualClock(const QDateTime& start) { set(start); }
  QDateTime now() const override {
    std::lock_guard<std::mutex> hold(_lock);
    return QDateTime::fromMSecsSinceEpoch(_ms, _spec, _offset_s);
  }
  void set(const QDateTime& t) {
    std::lock_guard<std::mutex> hold(_lock);
    _ms = t.toMSecsSinceEpoch();
    _spec = t.timeSpec();
    _offset_s = t.offsetFromUtc();
    if (_spec == Qt::TimeZone) _spec = Qt::LocalTime;
  }
  void advance_secs(qint64 s) {
    std::lock_guard<std::mutex> hold(_lock);
    _ms += s * 1000;
  }

 private:
  mutable std::mutex _lock;
  qint64 _ms = 0;
  Qt::TimeSpec _spec = Qt::LocalTime;
  int _offset_s = 0;
};

// Installs a clock for the lifetime of the guard.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) { Clock::install(&c); }
  ~ScopedClock() { Clock::install(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace kova
