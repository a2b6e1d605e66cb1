#pragma once
// Runs jobs on a pool of at most 6 threads and hands each result, or the error it threw,
// back on the GUI thread. Callbacks are tied to a receiving QObject: when the receiver
// (a dialog, a screen) is gone by the time the answer arrives, the answer is dropped.
// Only the GUI thread calls into a TaskRunner; jobs must touch thread-safe things only.
// Destroying a runner never waits for its jobs: queued jobs are dropped, running ones
// finish on their own and their answers are dropped.
#include <QObject>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/connectivity_source.h"

class QThreadPool;

namespace kova {

using ErrorCallback = std::function<void(std::exception_ptr)>;

// The operator-readable message of a thrown error.
std::string error_message(const std::exception_ptr& error);

class TaskRunner : public QObject {
  Q_OBJECT
 public:
  static constexpr int MAX_THREADS = 6;

  explicit TaskRunner(int max_threads = MAX_THREADS, QObject* parent = nullptr);
  ~TaskRunner() override;

  // Runs `fn()` on the pool; later calls `on_done(result)` (or `on_done()` for void) or
  // `on_error(error)` on the GUI thread, then reports connectivity, then forgets the task.
  // Whatever a ConnectivitySource noted during this job (its last attempt to reach the
  // server) feeds the report. `owner` names the object whose operation `fn` runs; it is
  // never touched by the runner, so it may be gone by the time the answer arrives.
  template <class Fn, class OnDone>
  void submit(QObject* receiver, Fn fn, OnDone on_done, ErrorCallback on_error = {},
              ConnectivitySource* owner = nullptr);

  // Blocks until every job has finished or `msecs` have passed; true when all finished.
  bool wait(int msecs = 3000);
  // Blocks until the jobs left running by runners already destroyed have finished, or
  // `msecs` have passed; true when none is left. Start-up calls it once the window is
  // gone, before the objects those jobs use are closed.
  static bool wait_for_orphans(int msecs);
  // Tasks submitted whose answer has not been delivered yet.
  int live_count() const { return static_cast<int>(_live.size()); }
  int max_threads() const;

  // Set by the owning screen: true when the server answered, false when unreachable.
  std::function<void(bool)> on_connectivity;

 private:
  struct Outcome {
    std::function<void()> callback;  // on_done or on_error, bound to its value
    std::exception_ptr error;        // set when the job threw
    std::optional<bool> online;      // what this job's own calls found out about the server
    std::int64_t online_at = 0;      // when the call that found it out went out (steady_us)
  };
  struct Shared;
  // Queues `job` on the pool; its outcome is delivered on this runner's thread.
  void _start(QObject* receiver, std::function<Outcome()> job);
  void _report(const Outcome& outcome);

  QThreadPool* _pool;  // handed over to outlive the runner while its jobs finish
  std::shared_ptr<Shared> _shared;
  std::map<quint64, QObject*> _live;
  quint64 _next_id = 0;
  // When the server was last contacted by a call whose finding was reported, and what it
  // found: a finding from a call made before that one, saying the opposite, is out of date.
  std::int64_t _newest_contact_us = 0;
  bool _newest_online = true;
};

// Tokens for requests that replace one another: only the newest answer of a channel counts.
class Latest {
 public:
  long long begin(const std::string& channel) { return ++_counters[channel]; }
  bool accept(const std::string& channel, long long token) const {
    auto it = _counters.find(channel);
    return it != _counters.end() && it->second == token;
  }

 private:
  std::map<std::string, long long> _counters;
};

template <class Fn, class OnDone>
void TaskRunner::submit(QObject* receiver, Fn fn, OnDone on_done, ErrorCallback on_error,
                        ConnectivitySource* owner) {
  using R = std::invoke_result_t<Fn>;
  (void)owner;
  auto job = [fn = std::move(fn), on_done = std::move(on_done),
              on_error = std::move(on_error)]() mutable {
    Outcome out;
    const std::int64_t started_us = steady_us();
    JobConnectivity reached;
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        out.callback = [on_done = std::move(on_done)]() mutable { on_done(); };
      } else {
        auto result = std::make_shared<R>(fn());
        out.callback = [on_done = std::move(on_done), result]() mutable {
          on_done(std::move(*result));
        };
      }
    } catch (...) {
      out.error = std::current_exception();
      if (on_error)
        out.callback = [on_error = std::move(on_error), error = out.error]() { on_error(error); };
    }
    out.online = reached.observed();
    out.online_at = out.online ? reached.observed_at() : started_us;
    return out;
  };
  _start(receiver, std::move(job));
}

}  // namespace kova
