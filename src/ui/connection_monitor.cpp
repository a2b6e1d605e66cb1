/*
 * Runs pings and catalogue syncs as jobs on the task runner and turns their answers into hook
 * calls and label text. Timers and callers enter through the same few methods, which consult the
 * hooks first and then submit a job; its callbacks clear the flag that kept a second one from
 * starting. Hooks are read when a timer fires or an answer arrives, except after_sync, which is
 * copied when the sync is submitted.
 */
#include "ui/connection_monitor.h"

#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <algorithm>

#include "api/errors.h"
#include "core/cache.h"
#include "core/repository.h"
#include "core/sync_engine.h"
#include "core/task_runner.h"
#include "rules/number_format.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

long long now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// Makes a repeating timer owned by `owner`, so it stops when the owner is destroyed. A period of
// zero or less makes no timer.
void every(QObject* owner, int ms, std::function<void()> fn) {
  if (ms <= 0) return;
  auto* timer = new QTimer(owner);
  timer->setInterval(ms);
  QObject::connect(timer, &QTimer::timeout, owner, std::move(fn));
  timer->start();
}

}  // namespace

ConnectionMonitor::ConnectionMonitor(Repository& repo, TaskRunner& runner, const Timings& timings,
                                     const CacheTexts& texts, QLabel* cache_label, QObject* parent)
    : QObject(parent),
      _repo(repo),
      _runner(runner),
      _timings(timings),
      _texts(texts),
      _cache_label(cache_label) {
  // Without a cache there is no engine, and sync_catalogue() then returns false.
  if (repo.cache()) _engine = std::make_shared<SyncEngine>(repo.client(), *repo.cache());
  _probe_timer = new QTimer(this);
  _probe_timer->setSingleShot(true);
  connect(_probe_timer, &QTimer::timeout, this, [this] {
    // The delay doubles before the single-shot timer is armed again: with 2000 first and 15000
    // longest, the waits are 2000, 4000, 8000, then 15000 ms.
    probe_now();
    _probe_delay_ms = std::min(_timings.probe_longest_ms, _probe_delay_ms * 2);
    schedule_probe(false);
  });
}

ConnectionMonitor::~ConnectionMonitor() = default;

void ConnectionMonitor::start(bool first_sync) {
  every(this, _timings.heartbeat_ms, [this] { _heartbeat(); });
  every(this, _timings.push_every_ms, [this] {
    if (hooks.push) hooks.push();
  });
  if (_engine) {
    every(this, _timings.sync_every_ms, [this] { sync_catalogue(false); });
    if (first_sync)
      QTimer::singleShot(_timings.first_sync_ms, this,
                         [this] { sync_catalogue(_timings.first_sync_full); });
  }
  refresh_cache_label();
}

void ConnectionMonitor::note_activity() { _last_activity_ms = now_ms(); }

void ConnectionMonitor::_heartbeat() {
  if (hooks.may_heartbeat && !hooks.may_heartbeat()) return;
  // Zero means no activity has been noted yet, so the ping goes ahead.
  if (_last_activity_ms && now_ms() - _last_activity_ms < _timings.heartbeat_ms) return;
  _ping(false);
}

void ConnectionMonitor::probe_now() {
  if (!hooks.wants_probe || !hooks.wants_probe() || _probing) return;
  _ping(true);
}

void ConnectionMonitor::_ping(bool probe) {
  // A heartbeat leaves the flag of a probe under way as it is; only a probe's own answer clears
  // it.
  _probing = _probing || probe;
  Repository* repo = &_repo;
  _runner.submit(
      this, [repo] { return repo->ping(); },
      [this, probe](const Json&) {
        if (probe) _probing = false;
        if (hooks.probed) hooks.probed(true);
      },
      [this, probe](std::exception_ptr error) {
        if (probe) _probing = false;
        // Other errors don't show that the server is out of reach, so they are not reported.
        if (hooks.probed && server_unavailable(error)) hooks.probed(false);
      });
}

void ConnectionMonitor::schedule_probe(bool restart) {
  const bool want = _timings.probe_first_ms > 0 && hooks.wants_probe && hooks.wants_probe();
  if (!want) {
    _probe_timer->stop();
    _probe_delay_ms = 0;
    return;
  }
  if (restart || _probe_delay_ms == 0) _probe_delay_ms = _timings.probe_first_ms;
  // Without a restart, a running timer keeps the time it has left, so repeated calls don't put the
  // probe off.
  if (restart || !_probe_timer->isActive()) _probe_timer->start(_probe_delay_ms);
}

bool ConnectionMonitor::sync_catalogue(bool force) {
  if (!_engine || _syncing) return false;
  if (hooks.may_sync && !hooks.may_sync()) return false;
  _syncing = true;
  _cache_label->setText(_texts.syncing);
  // The job takes its own copies of the engine pointer and the hook, so it never reads this
  // object's members from the worker.
  std::shared_ptr<SyncEngine> engine = _engine;
  std::function<void()> after = hooks.after_sync;
  _runner.submit(
      this,
      [engine, force, after] {
        SyncResult result = engine->run(force);
        if (after) after();
        return result;
      },
      [this](const SyncResult& result) {
        _syncing = false;
        refresh_cache_label();
        if (hooks.synced) hooks.synced(result);
      },
      [this](std::exception_ptr error) {
        _syncing = false;
        refresh_cache_label();
        if (hooks.sync_failed) hooks.sync_failed(error_message(error));
      });
  return true;
}

void ConnectionMonitor::refresh_cache_label() {
  Cache* cache = _repo.cache();
  if (!cache || !cache->is_open()) {
    _cache_label->clear();
    return;
  }
  const auto counts = cache->counts();
  auto count = [&counts](const char* key) {
    const auto it = counts.find(key);
    // A missing key counts as 0.
    return it == counts.end() ? std::int64_t{0} : it->second;
  };
  if (count("products") == 0 && !_texts.not_cached.isEmpty()) {
    _cache_label->setText(_texts.not_cached);
    return;
  }
  _cache_label->setText(
      to_qt("Cached " + format_grouped_int(count("products")) + " products \xC2\xB7 " +
            format_grouped_int(count(_texts.second_count)) + " " + _texts.second_count));
}

}  // namespace kova
