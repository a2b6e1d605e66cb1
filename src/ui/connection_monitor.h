#pragma once
// Watches a screen's link to the server: a heartbeat while nothing else talks to it, a
// reconnection probe while the till is offline (its delay doubling from the first to the
// longest), the outbox push timer, the catalogue sync (on a timer, at start and on demand)
// and the cache label. The screen says when each may run and what follows; the monitor
// owns the timers and the one SyncEngine. GUI thread only.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QTimer;

namespace kova {

class Repository;
class SyncEngine;
class TaskRunner;
struct SyncResult;

class ConnectionMonitor : public QObject {
  Q_OBJECT
 public:
  struct Timings {
    int heartbeat_ms = 0;  // 0: no heartbeat
    int probe_first_ms = 0;
    int probe_longest_ms = 0;
    int push_every_ms = 0;  // 0: no push timer
    int sync_every_ms = 0;  // 0: no sync timer
    int first_sync_ms = 600;
    // The sync at start pulls every product again, not only what changed.
    bool first_sync_full = true;
  };
  // The cache label: the second count it shows beside the products, and its other texts.
  struct CacheTexts {
    const char* second_count = "customers";
    QString syncing;
    // Said when the catalogue holds no products; empty shows the counts anyway.
    QString not_cached;
  };
  // What the screen decides; each may be left empty.
  struct Hooks {
    // A heartbeat or a sync may start now (e.g. no sale being saved).
    std::function<bool()> may_heartbeat;
    std::function<bool()> may_sync;
    // The till is offline and wants the server probed.
    std::function<bool()> wants_probe;
    // A probe's answer: true when the server answered, false when it could not be reached
    // (other failures say nothing). Left empty when the task runner reports it already.
    std::function<void(bool reachable)> probed;
    std::function<void()> push;
    // Runs on the worker after a sync, before its answer comes back.
    std::function<void()> after_sync;
    std::function<void(const SyncResult&)> synced;
    std::function<void(const std::string& error)> sync_failed;
  };

  ConnectionMonitor(Repository& repo, TaskRunner& runner, const Timings& timings,
                    const CacheTexts& texts, QLabel* cache_label, QObject* parent);
  ~ConnectionMonitor() override;

  Hooks hooks;

  // Starts the timers; `first_sync` also syncs the catalogue shortly after.
  void start(bool first_sync);
  // Any answer from the server: the heartbeat waits a full period after it.
  void note_activity();
  // Pings now when the screen wants a probe and none is on its way.
  void probe_now();
  // Starts the probe's back-off again (`restart`) or keeps it going, or stops it when the
  // screen no longer wants one.
  void schedule_probe(bool restart);
  // Syncs the catalogue unless a sync is running or may not start; false when none started.
  bool sync_catalogue(bool force);
  void refresh_cache_label();

  bool has_sync() const { return static_cast<bool>(_engine); }
  bool syncing() const { return _syncing; }
  // The probe's next delay (0 when none is scheduled).
  int probe_delay_ms() const { return _probe_delay_ms; }

 private:
  void _heartbeat();
  void _ping(bool probe);

  Repository& _repo;
  TaskRunner& _runner;
  Timings _timings;
  CacheTexts _texts;
  QLabel* _cache_label;
  std::shared_ptr<SyncEngine> _engine;  // shared with a sync job that outlives the screen
  bool _syncing = false;
  bool _probing = false;
  long long _last_activity_ms = 0;
  int _probe_delay_ms = 0;
  QTimer* _probe_timer = nullptr;
};

}  // namespace kova
