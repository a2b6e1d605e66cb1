/*
 * Keeps scans in a deque in scan order, records each lookup's result by id, and releases only the
 * answered run at the front.
 */
#include "ui/sale/scan_queue.h"

#include <stdexcept>

namespace kova {

long long ScanQueue::enqueue(const ScanBoxReading& reading, long long invoice) {
  QueuedScan scan;
  scan.id = ++_next;
  scan.reading = reading;
  scan.invoice = invoice;
  _queue.push_back(std::move(scan));
  return _next;
}

QueuedScan* ScanQueue::_find(long long id) {
  for (QueuedScan& scan : _queue)
    if (scan.id == id) return &scan;
  return nullptr;
}

void ScanQueue::answer(long long id, Json product, bool from_cache) {
  if (QueuedScan* scan = _find(id)) {
    scan->product = std::move(product);
    scan->from_cache = from_cache;
  }
}

void ScanQueue::fail(long long id, std::exception_ptr error) {
  // A null error is replaced, because answered() would otherwise stay false and the scan would
  // block those behind it.
  if (QueuedScan* scan = _find(id))
    scan->error = error ? error : std::make_exception_ptr(std::runtime_error("failed"));
}

std::string ScanQueue::first_waiting_code() const {
  return _queue.empty() ? std::string() : _queue.front().reading.code;
}

std::vector<QueuedScan> ScanQueue::take_ready() {
  std::vector<QueuedScan> out;
  // With scans 1 and 3 answered but 2 not, only 1 leaves.
  while (!_queue.empty() && _queue.front().answered()) {
    out.push_back(std::move(_queue.front()));
    _queue.pop_front();
  }
  return out;
}

}  // namespace kova
