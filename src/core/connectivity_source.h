#pragma once
// An object that knows whether its calls reached the server. Each call notes its answer on
// the thread that made it; the task-runner job running there carries the answer back with
// its own result, so one job never reports another's.
#include <cstdint>
#include <optional>

namespace kova {

// A steady clock in microseconds, for ordering what calls found out by when they were made.
std::int64_t steady_us();

class ConnectivitySource {
 public:
  virtual ~ConnectivitySource() = default;
  // The value of the last real attempt to reach the server (true: it answered, even with
  // a refusal; false: it could not be reached), cleared by the call; empty when no
  // attempt was made since the last call.
  virtual std::optional<bool> take_last_call_online() = 0;

 protected:
  // Records an attempt's answer for the job running on this thread, if any. `contacted_us`
  // (steady_us()) is when the attempt went out; the moment of the call when none is given.
  static void note_call_online(bool online, std::optional<std::int64_t> contacted_us = {});
};

// What the calls made on one thread during one job found out; the task runner sets one up
// around each job. Not shared between threads.
class JobConnectivity {
 public:
  JobConnectivity();
  ~JobConnectivity();
  JobConnectivity(const JobConnectivity&) = delete;
  JobConnectivity& operator=(const JobConnectivity&) = delete;

  // The answer of the job's last attempt to reach the server; empty when it made none.
  std::optional<bool> observed() const { return _observed; }
  // When that attempt went out (steady_us()).
  std::int64_t observed_at() const { return _observed_at; }

 private:
  friend class ConnectivitySource;
  std::optional<bool> _observed;
  std::int64_t _observed_at = 0;
  JobConnectivity* _outer;
};

}  // namespace kova
