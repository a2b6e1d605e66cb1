#pragma once
// The one clock of the program. Everything that reads the time (slip dates and their
// midnight roll-over, draft times, server-time offsets, purge ages) asks this, so tests
// can set the time instead of sleeping.
#include <QDateTime>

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

// A clock that stands still until told otherwise; for tests.
class ManualClock : public Clock {
 public:
  explicit ManualClock(QDateTime start) : _now(std::move(start)) {}
  QDateTime now() const override { return _now; }
  void set(QDateTime t) { _now = std::move(t); }
  void advance_secs(qint64 s) { _now = _now.addSecs(s); }

 private:
  QDateTime _now;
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
