#pragma once
// Runs jobs one at a time, in the order they were posted, on a thread of its own, and
// hands each result back on the GUI thread to a receiver that is still alive. It is the
// one way a screen writes to a store it must never wait for: the write is posted, and a
// decision that must see it waits for it with `after`. Posted work is never dropped: the
// destructor runs what is queued, then joins. Only the GUI thread posts.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace kova {

class SerialLane {
 public:
  SerialLane();
  ~SerialLane();
  SerialLane(const SerialLane&) = delete;
  SerialLane& operator=(const SerialLane&) = delete;

  // Runs `job` after every job posted before it.
  void post(std::function<void()> job);
  // Runs `fn()` on the lane after every earlier job, then `on_done(result)` (or
  // `on_done()`) on the GUI thread, unless `receiver` is gone by then.
  template <class Fn, class OnDone>
  void post_then(QObject* receiver, Fn fn, OnDone on_done);
  // Runs `on_gui` on the GUI thread once every job posted before it has finished.
  void after(QObject* receiver, std::function<void()> on_gui);

  // Nothing queued, running, or waiting to be handed back.
  bool idle() const { return _outstanding.load() == 0; }
  // Blocks until every job posted so far has run (their answers may still be on the way).
  void drain();

 private:
  void _enqueue(std::function<void()> job);
  void _deliver(QPointer<QObject> receiver, std::function<void()> on_gui);
  void _dropped() { --_outstanding; }
  void _run();

  mutable std::mutex _lock;
  std::condition_variable _wake;
  std::condition_variable _emptied;
  std::deque<std::function<void()>> _jobs;
  bool _running_job = false;
  bool _stopping = false;
  std::atomic<int> _outstanding{0};
  std::unique_ptr<QObject> _relay;  // lives on the GUI thread; answers travel through it
  std::thread _thread;
};

template <class Fn, class OnDone>
void SerialLane::post_then(QObject* receiver, Fn fn, OnDone on_done) {
  using R = std::invoke_result_t<Fn>;
  QPointer<QObject> guard(receiver);
  ++_outstanding;
  _enqueue([this, guard, fn = std::move(fn), on_done = std::move(on_done)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
        _deliver(guard, [on_done = std::move(on_done)]() mutable { on_done(); });
      } else {
        auto result = std::make_shared<R>(fn());
        _deliver(guard,
                 [on_done = std::move(on_done), result]() mutable { on_done(std::move(*result)); });
      }
    } catch (...) {
      _dropped();  // a job reports its own failures; this one's answer never comes
    }
  });
}

}  // namespace kova
