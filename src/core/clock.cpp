/*
 * Keeps one atomic pointer to the clock in use for the whole process; null, its starting state,
 * stands for the system clock.
 */
#include "core/clock.h"

#include <atomic>

namespace kova {
namespace {
class SystemClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};
SystemClock g_system;
std::atomic<Clock*> g_current{nullptr};
}  // namespace

Clock& Clock::current() {
  Clock* c = g_current.load();
  return c ? *c : g_system;
}

void Clock::install(Clock* clock) { g_current.store(clock); }

}  // namespace kova
