#pragma once
// Scans in the order they were made. A scanner types a code and Enter in a few
// milliseconds, so several lookups can be in flight at once and their answers can come
// back in any order; each answer waits here until every earlier scan has been answered,
// so the lines land on the invoice in the order the codes were scanned, none dropped.
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"
#include "rules/scan.h"

namespace kova {

struct QueuedScan {
  long long id = 0;
  ScanBoxReading reading;
  std::optional<Json> product;  // the lookup's answer
  std::exception_ptr error;     // or its failure
  bool from_cache = false;      // answered from the local cache
  long long invoice = 0;        // the invoice on screen when it was scanned
  bool answered() const { return product.has_value() || error != nullptr; }
};

class ScanQueue {
 public:
  // Takes a place in line for a scan about to be looked up onto `invoice`; returns its id.
  long long enqueue(const ScanBoxReading& reading, long long invoice = 0);
  void answer(long long id, Json product, bool from_cache);
  void fail(long long id, std::exception_ptr error);
  // The answered scans at the head of the line, oldest first, removed from the queue.
  std::vector<QueuedScan> take_ready();
  int waiting() const { return static_cast<int>(_queue.size()); }
  // The code of the oldest scan still waiting (empty when none waits).
  std::string first_waiting_code() const;

 private:
  QueuedScan* _find(long long id);
  std::deque<QueuedScan> _queue;
  long long _next = 0;
};

}  // namespace kova
