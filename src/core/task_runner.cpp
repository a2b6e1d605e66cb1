#include "core/task_runner.h"

#include <QMetaObject>
#include <QPointer>
#include <QRunnable>

#include "api/errors.h"
#include "core/connectivity_source.h"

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

bool is_offline_error(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const OfflineError&) {
    return true;
  } catch (...) {
    return false;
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
}  // namespace

TaskRunner::TaskRunner(int max_threads, QObject* parent) : QObject(parent) {
  _pool.setMaxThreadCount(max_threads);
}

TaskRunner::~TaskRunner() {
  // Jobs still running finish before the pool goes; their answers are never delivered.
  _pool.waitForDone();
}

bool TaskRunner::wait(int msecs) { return _pool.waitForDone(msecs); }

void TaskRunner::_start(QObject* receiver, std::function<Outcome()> job, ConnectivitySource* owner) {
  const quint64 id = ++_next_id;
  // The signal holder lives on the submitting (GUI) thread, so delivery runs there.
  auto* holder = new QObject(this);
  _live.emplace(id, holder);
  QPointer<QObject> guard(receiver);
  const bool has_receiver = receiver != nullptr;
  // The holder outlives the job: the destructor waits for the pool before children go.
  _pool.start(new Task([this, id, holder, guard, has_receiver, owner, job = std::move(job)]() mutable {
    auto outcome = std::make_shared<Outcome>(job());
    QMetaObject::invokeMethod(
        holder,
        [this, id, guard, has_receiver, owner, outcome]() {
          const bool alive = !has_receiver || !guard.isNull();
          if (alive && outcome->callback) outcome->callback();
          _report(static_cast<bool>(outcome->error), outcome->error, owner);
          auto it = _live.find(id);
          if (it != _live.end()) {
            it->second->deleteLater();
            _live.erase(it);
          }
        },
        Qt::QueuedConnection);
  }));
}

void TaskRunner::_report(bool failed, const std::exception_ptr& error, ConnectivitySource* owner) {
  if (!on_connectivity) return;
  if (owner) {
    if (std::optional<bool> online = owner->take_last_call_online()) {
      on_connectivity(*online);
      return;
    }
  }
  if (failed && is_offline_error(error)) on_connectivity(false);
}

}  // namespace kova
