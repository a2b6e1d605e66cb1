#include "core/task_runner.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <mutex>
#include <vector>

#include "api/errors.h"

namespace kova {

std::string error_message(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unexpected error.";
  }
}

namespace {
// A pool job; the pool deletes it once it has run.
class Task : public QRunnable {
 public:
  explicit Task(std::function<void()> body) : _body(std::move(body)) { setAutoDelete(true); }
  void run() override { _body(); }

 private:
  std::function<void()> _body;
};

// Pools of runners already destroyed whose jobs are still running. They are never freed
// by static destruction, so leaving the process never waits for them.
struct Orphans {
  std::mutex lock;
  std::vector<QThreadPool*> pools;

  static Orphans& instance() {
    static auto* orphans = new Orphans;
    return *orphans;
  }
  // Frees the pools whose jobs have all finished; true when none is left.
  bool reap() {
    std::lock_guard<std::mutex> g(lock);
    for (auto it = pools.begin(); it != pools.end();) {
      if ((*it)->waitForDone(0)) {
        delete *it;
        it = pools.erase(it);
      } else {
        ++it;
      }
    }
    return pools.empty();
  }
};
}  // namespace

// Lives as long as the last job of the runner: tells a finishing job whether anyone is
// still there to receive its answer.
struct TaskRunner::Shared {
  std::mutex lock;
  bool open = true;
};

TaskRunner::TaskRunner(int max_threads, QObject* parent)
    : QObject(parent), _pool(new QThreadPool), _shared(std::make_shared<Shared>()) {
  _pool->setMaxThreadCount(max_threads);
  Orphans::instance().reap();
}

TaskRunner::~TaskRunner() {
  {
    // After this no job posts to a holder, so the holders can go with the runner.
    std::lock_guard<std::mutex> g(_shared->lock);
    _shared->open = false;
  }
  _pool->clear();  // jobs not started yet never start
  Orphans& orphans = Orphans::instance();
  {
    std::lock_guard<std::mutex> g(orphans.lock);
    orphans.pools.push_back(_pool);
  }
  orphans.reap();
}

bool TaskRunner::wait(int msecs) { return _pool->waitForDone(msecs); }

int TaskRunner::max_threads() const { return _pool->maxThreadCount(); }

bool TaskRunner::wait_for_orphans(int msecs) {
  QElapsedTimer timer;
  timer.start();
  while (!Orphans::instance().reap()) {
    if (timer.elapsed() >= msecs) return false;
    QThread::msleep(5);
  }
  return true;
}

void TaskRunner::_start(QObject* receiver, std::function<Outcome()> job) {
  const quint64 id = ++_next_id;
  // The signal holder lives on the submitting (GUI) thread, so delivery runs there.
  auto* holder = new QObject(this);
  _live.emplace(id, holder);
  QPointer<QObject> guard(receiver);
  const bool has_receiver = receiver != nullptr;
  _pool->start(new Task(
      [this, id, holder, guard, has_receiver, shared = _shared, job = std::move(job)]() mutable {
        auto outcome = std::make_shared<Outcome>(job());
        std::lock_guard<std::mutex> g(shared->lock);
        if (!shared->open) return;  // the runner is gone, and with it the holder
        QMetaObject::invokeMethod(
            holder,
            [this, id, guard, has_receiver, outcome]() {
              QPointer<TaskRunner> self(this);
              const bool alive = !has_receiver || !guard.isNull();
              if (alive && outcome->callback) outcome->callback();
              if (self.isNull()) return;  // the callback closed the runner's screen
              _report(*outcome);
              auto it = _live.find(id);
              if (it != _live.end()) {
                it->second->deleteLater();
                _live.erase(it);
              }
            },
            Qt::QueuedConnection);
      }));
}

// What a call found out is dated by when that call went out. A finding from a call made
// before the newest one reported is out of date when it says the opposite (a call begun
// during an outage that fails after the server came back must not put the till offline
// again); a call made later always counts, however long its job waited for a thread.
void TaskRunner::_report(const Outcome& outcome) {
  if (!on_connectivity) return;
  std::optional<bool> seen = outcome.online;
  if (!seen && outcome.error && server_unavailable(outcome.error)) seen = false;
  if (!seen) return;
  // A tie cannot say which call was later: the finding already reported stands.
  if (outcome.online_at <= _newest_contact_us && *seen != _newest_online) return;
  if (outcome.online_at >= _newest_contact_us) {
    _newest_contact_us = outcome.online_at;
    _newest_online = *seen;
  }
  on_connectivity(*seen);
}

}  // namespace kova
