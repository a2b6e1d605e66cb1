#pragma once
// An object that knows whether its calls reached the server. Each call notes its answer on
// the thread that made it; the task-runner job running there carries the answer back with
// its own result, so one job never reports another's.
#include <optional>

namespace kova {

class ConnectivitySource {
 public:
  virtual ~ConnectivitySource() = default;
  // The value of the last real attempt to reach the server (true: it answered, even with
  // a refusal; false: it could not be reached), cleared by the call; empty when no
  // attempt was made since the last call.
  virtual std::optional<bool> take_last_call_online() = 0;

 protected:
  // Records an attempt's answer for the job running on this thread, if any.
  static void note_call_online(bool online);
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

 private:
  friend class ConnectivitySource;
  std::optional<bool> _observed;
  JobConnectivity* _outer;
};

}  // namespace kova
