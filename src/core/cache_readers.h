#pragma once
// Read-only connections to cache.db for searches and lookups. Under WAL each reader sees
// the last committed state and never waits for the writer's lock or transaction, so a
// search typed while the sync writes is answered at once from the catalogue as it was.
// Thread-safe: a reader is lent to one thread at a time and comes back when the lease ends.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kova {

class SqliteDb;

class CacheReaders : public std::enable_shared_from_this<CacheReaders> {
 public:
  // Readers kept open between uses; more are opened when more threads read at once.
  static constexpr size_t KEPT = 3;

  explicit CacheReaders(std::string path);
  ~CacheReaders();
  CacheReaders(const CacheReaders&) = delete;
  CacheReaders& operator=(const CacheReaders&) = delete;

  class Lease {
   public:
    Lease(std::shared_ptr<CacheReaders> owner, std::unique_ptr<SqliteDb> db);
    ~Lease();
    Lease(Lease&&) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    // Null when no reader could be opened.
    SqliteDb* get() const { return _db.get(); }

   private:
    std::shared_ptr<CacheReaders> _owner;
    std::unique_ptr<SqliteDb> _db;
  };

  Lease lease();

  // One read transaction: every statement between begin and end sees the same snapshot,
  // so a catalogue swapped in meanwhile is never seen half.
  class Snapshot {
   public:
    explicit Snapshot(SqliteDb& db);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    bool ok() const { return _ok; }

   private:
    SqliteDb& _db;
    bool _ok = false;
  };

 private:
  std::unique_ptr<SqliteDb> _open() const;
  void _give_back(std::unique_ptr<SqliteDb> db);

  const std::string _path;
  std::mutex _lock;
  std::vector<std::unique_ptr<SqliteDb>> _idle;
};

// Runs `fn(db)` on a reader inside one snapshot; `Result{}` when the cache is closed or no
// reader could be had.
template <class Result, class Fn>
Result read_snapshot(const std::shared_ptr<CacheReaders>& pool, Fn fn) {
  if (!pool) return Result{};
  CacheReaders::Lease lease = pool->lease();
  if (!lease.get()) return Result{};
  CacheReaders::Snapshot snapshot(*lease.get());
  if (!snapshot.ok()) return Result{};
  return fn(*lease.get());
}

}  // namespace kova
