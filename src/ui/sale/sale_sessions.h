#pragma once
// The sales the cashier has checked out and whose outcome is not known yet. Each sale is a
// SaleSession that owns its payload and id; this class runs its server save or outbox
// write on the screen's task runner, decides what follows every answer, keeps the sales in
// flight on disk, and tells the screen each outcome. Nothing here reads or changes the
// invoice on screen: the screen starts the next sale as soon as checkout is accepted.
#include <QObject>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/sale_session.h"
#include "rules/json.h"

namespace kova {

class OfflineController;
class Repository;
class SaleSessionStore;
class TaskRunner;

// The receipt of the last server save, kept for a reprint without asking the server.
struct LastReceipt {
  long long invoice_no = 0;
  std::string saletype;
  Json payload;
};

class SaleSessions : public QObject {
  Q_OBJECT
 public:
  // `offline` may be null: then nothing is ever queued.
  SaleSessions(TaskRunner& runner, Repository& repo, OfflineController* offline,
               std::unique_ptr<SaleSessionStore> store, QObject* parent = nullptr);
  ~SaleSessions() override;

  // Takes the sale over and starts it: a server save, or the outbox when `queue` is set
  // (the till is offline, or the sale replaces a waiting outbox row). Returns its id.
  long long begin(SaleSession session, bool queue);
  // Picks up the sales a run that ended unexpectedly left in flight: each is finished
  // under its own id. Returns how many were found.
  int resume();
  // Sends again every sale that waits for the server (call when it answers again).
  void retry_waiting();
  // The cashier's answer to "Possible duplicate" for sale `id`.
  void answer_duplicate(long long id, bool save_anyway);
  // Removes a held or waiting sale and hands it back for the screen; none when `id` is
  // not such a sale.
  std::optional<SaleSession> take_back(long long id);

  const std::vector<SaleSession>& sessions() const { return _sessions; }
  const SaleSession* find(long long id) const;
  // Sales whose save or outbox write is on its way.
  int in_flight() const;
  // Sales that wait for the cashier or for the server.
  int waiting() const;
  const std::optional<LastReceipt>& last_receipt() const { return _last_receipt; }
  void set_last_receipt(std::optional<LastReceipt> receipt) { _last_receipt = std::move(receipt); }
  // Whether the sessions in flight could be written down (a failure is said once).
  bool store_ok() const { return _store_ok; }

 signals:
  void saved(const kova::SaleSession& session);
  void queued(const kova::SaleSession& session);
  // Refused by the server, declined by the cashier, or not writable to the outbox.
  void held(const kova::SaleSession& session);
  void ask_duplicate(const kova::SaleSession& session);
  // Any sale started, moved on or finished.
  void changed();

 private:
  SaleSession* _get(long long id);
  void _send(long long id);
  void _queue(long long id);
  void _on_saved(long long id, const Json& reply);
  void _on_failed(long long id, const std::exception_ptr& error);
  void _on_queued(long long id, const std::string& slip);
  void _hold(long long id, const std::string& message);
  void _finish(long long id);
  void _persist();

  TaskRunner& _runner;
  Repository& _repo;
  OfflineController* _offline;
  std::unique_ptr<SaleSessionStore> _store;
  std::vector<SaleSession> _sessions;
  std::optional<LastReceipt> _last_receipt;
  long long _next_id = 0;
  bool _store_ok = true;
};

}  // namespace kova
