/*
 * Ties calls to the job on their thread through a thread-local pointer, so an answer noted where
 * no JobConnectivity is alive is dropped.
 */
#include "core/connectivity_source.h"

#include <chrono>

namespace kova {
namespace {
thread_local JobConnectivity* t_current = nullptr;
}  // namespace

std::int64_t steady_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ConnectivitySource::note_call_online(bool online, std::optional<std::int64_t> contacted_us) {
  if (t_current == nullptr) return;
  t_current->_observed = online;
  t_current->_observed_at = contacted_us ? *contacted_us : steady_us();
}

// Jobs nest: the inner one receives the notes until its destructor puts the outer one back.
JobConnectivity::JobConnectivity() : _outer(t_current) { t_current = this; }

JobConnectivity::~JobConnectivity() { t_current = _outer; }

}  // namespace kova
