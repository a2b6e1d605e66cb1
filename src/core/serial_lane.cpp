#include "core/serial_lane.h"

#include <QMetaObject>

namespace kova {

SerialLane::SerialLane() : _relay(std::make_unique<QObject>()) {
  _thread = std::thread([this] { _run(); });
}

SerialLane::~SerialLane() {
  {
    std::lock_guard<std::mutex> hold(_lock);
    _stopping = true;
  }
  _wake.notify_all();
  _thread.join();
  // Answers still on their way are dropped with the relay.
}

void SerialLane::post(std::function<void()> job) {
  ++_outstanding;
  _enqueue([this, job = std::move(job)] {
    try {
      job();
    } catch (...) {
      // A job reports its own failures; one that throws must not end the lane.
    }
    --_outstanding;
  });
}

void SerialLane::after(QObject* receiver, std::function<void()> on_gui) {
  post_then(
      receiver, [] {}, std::move(on_gui));
}

void SerialLane::drain() {
  std::unique_lock<std::mutex> hold(_lock);
  _emptied.wait(hold, [this] { return _jobs.empty() && !_running_job; });
}

void SerialLane::_enqueue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> hold(_lock);
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void SerialLane::_deliver(QPointer<QObject> guard, std::function<void()> on_gui) {
  QMetaObject::invokeMethod(
      _relay.get(),
      [this, guard, on_gui = std::move(on_gui)]() mutable {
        --_outstanding;
        if (guard) on_gui();
      },
      Qt::QueuedConnection);
}

void SerialLane::_run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> hold(_lock);
      _wake.wait(hold, [this] { return _stopping || !_jobs.empty(); });
      if (_jobs.empty()) return;  // stopping, and everything posted has run
      job = std::move(_jobs.front());
      _jobs.pop_front();
      _running_job = true;
    }
    job();  // every job catches what it throws
    {
      std::lock_guard<std::mutex> hold(_lock);
      _running_job = false;
    }
    _emptied.notify_all();
  }
}

}  // namespace kova
