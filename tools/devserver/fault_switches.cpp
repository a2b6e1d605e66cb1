/*
 * Holds the switchable faults as three rule lists (delays, error pages, drops) plus a few flags,
 * all guarded by one mutex. A control command is parsed completely before the lock is taken and
 * then added to the lists; request handling later consumes rules through the take_* methods. A
 * rule's count falls with each match and the rule is erased when it reaches zero, while a negative
 * count stays until cleared. One condition variable wakes the waiters on the down flag and on
 * shutdown.
 */
#include "fault_switches.h"

#include <chrono>

#include "http_util.h"

namespace kova::devserver {
namespace {

// Reads the fields shared by the three kinds of rule. Missing fields get neutral values: an empty
// path matches every request and count -1 is not used up.
FaultSwitches::Rule _rule(const Json& asked, const char* what) {
  if (!asked.is_object()) throw bad_request(std::string(what) + " must be an object.");
  FaultSwitches::Rule r;
  r.path = member_text(asked, "path", "");
  r.count = static_cast<int>(member_int(asked, "count", -1));
  if (asked.contains("seconds")) {
    if (!asked["seconds"].is_number()) throw bad_request("seconds must be a number.");
    r.seconds = asked["seconds"].get<double>();
    if (r.seconds < 0 || r.seconds > 600) throw bad_request("seconds must be from 0 to 600.");
  }
  r.status = static_cast<int>(member_int(asked, "status", 0));
  r.before = member_bool(asked, "before", false);
  r.only_ok = member_bool(asked, "only_ok", false);
  return r;
}

Json _rules_json(const std::vector<FaultSwitches::Rule>& rules) {
  Json out = Json::array();
  for (const auto& r : rules) {
    out.push_back({{"path", r.path},
                   {"count", r.count},
                   {"seconds", r.seconds},
                   {"status", r.status},
                   {"before", r.before},
                   {"only_ok", r.only_ok}});
  }
  return out;
}

}  // namespace

// All parsing and range checks work on local lists, so a malformed command throws before any
// switch has changed.
void FaultSwitches::apply(const Json& c) {
  std::vector<Rule> delays, pages, drops;
  if (c.contains("delay")) delays.push_back(_rule(c["delay"], "delay"));
  if (c.contains("error_pages")) {
    Rule r = _rule(c["error_pages"], "error_pages");
    if (r.status < 400 || r.status > 599)
      throw bad_request("error_pages.status must be from 400 to 599.");
    pages.push_back(r);
  }
  if (c.contains("drop")) drops.push_back(_rule(c["drop"], "drop"));
  if (c.contains("drop_after_save")) {
    Rule r;
    r.path = "/invoice/save/";
    r.count = static_cast<int>(member_int(c, "drop_after_save", 0));
    r.only_ok = true;
    if (r.count < 0) throw bad_request("drop_after_save must not be negative.");
    drops.push_back(r);
  }
  const bool clear = member_bool(c, "clear", false);
  // member_bool would also accept null, numbers and text such as "1"; this switch takes a real
  // JSON boolean only.
  if (c.contains("ignore_client_ref") && !c["ignore_client_ref"].is_boolean())
    throw bad_request("ignore_client_ref must be true or false.");
  const bool ignore = member_bool(c, "ignore_client_ref", false);
  std::lock_guard<std::mutex> g(_mutex);
  // Clearing comes before adding, so one command with both "clear" and "delay" replaces the old
  // rules with the new one. The down flag is not touched by it.
  if (clear) {
    _ignore_client_ref = false;
    _delays.clear();
    _error_pages.clear();
    _drops.clear();
  }
  if (c.contains("ignore_client_ref")) _ignore_client_ref = ignore;
  for (auto& r : delays) _delays.push_back(r);
  for (auto& r : pages) _error_pages.push_back(r);
  for (auto& r : drops) _drops.push_back(r);
  _changed.notify_all();
}

Json FaultSwitches::to_json() const {
  std::lock_guard<std::mutex> g(_mutex);
  // _rules_json runs while the mutex is held. The mutex is not recursive, so helpers called here
  // must not lock it.
  return {{"delays", _rules_json(_delays)},
          {"error_pages", _rules_json(_error_pages)},
          {"drops", _rules_json(_drops)},
          {"down", _down},
          {"ignore_client_ref", _ignore_client_ref}};
}

bool FaultSwitches::ignore_client_ref() const {
  std::lock_guard<std::mutex> g(_mutex);
  return _ignore_client_ref;
}

bool FaultSwitches::_take(std::vector<Rule>& rules, const std::string& path, Rule* out) {
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    if (it->count == 0) continue;
    if (!it->path.empty() && path.find(it->path) == std::string::npos) continue;
    *out = *it;
    if (it->count > 0 && --it->count == 0) rules.erase(it);
    return true;
  }
  return false;
}

double FaultSwitches::take_delay(const std::string& path, bool before) {
  std::lock_guard<std::mutex> g(_mutex);
  for (auto it = _delays.begin(); it != _delays.end(); ++it) {
    // A rule for the other phase is passed over without using up its count, so the same request
    // can ask once before handling and once before replying.
    if (it->before != before) continue;
    if (!it->path.empty() && path.find(it->path) == std::string::npos) continue;
    const double s = it->seconds;
    if (it->count > 0 && --it->count == 0) _delays.erase(it);
    return s;
  }
  return 0;
}

int FaultSwitches::take_error_page(const std::string& path) {
  std::lock_guard<std::mutex> g(_mutex);
  Rule r;
  // Zero can stand for "no rule" because apply accepts only statuses from 400 to 599 for these
  // rules.
  return _take(_error_pages, path, &r) ? r.status : 0;
}

bool FaultSwitches::take_drop(const std::string& path, int status) {
  std::lock_guard<std::mutex> g(_mutex);
  for (auto it = _drops.begin(); it != _drops.end(); ++it) {
    if (!it->path.empty() && path.find(it->path) == std::string::npos) continue;
    // A failed reply does not consume an only_ok rule: with count 1, a 422 passes untouched and
    // the next 200 is dropped.
    if (it->only_ok && (status < 200 || status > 299)) continue;
    if (it->count > 0 && --it->count == 0) _drops.erase(it);
    return true;
  }
  return false;
}

bool FaultSwitches::down() const {
  std::lock_guard<std::mutex> g(_mutex);
  return _down;
}

void FaultSwitches::set_down(bool down) {
  std::lock_guard<std::mutex> g(_mutex);
  _down = down;
  _changed.notify_all();
}

bool FaultSwitches::wait_down_change(bool from) {
  std::unique_lock<std::mutex> g(_mutex);
  _changed.wait(g, [&] { return _down != from || _stopping; });
  // Stopping wins when both happened, so a caller does not act on a change during shutdown.
  return _down != from && !_stopping;
}

void FaultSwitches::sleep_unless_stopping(double seconds) {
  std::unique_lock<std::mutex> g(_mutex);
  // The wait releases the mutex, so other threads can use the switches meanwhile. The predicate
  // sends the thread back to sleep when apply or set_down notifies. Time is cut to whole
  // milliseconds: 0.25 becomes 250.
  _changed.wait_for(g, std::chrono::milliseconds(static_cast<long long>(seconds * 1000)),
                    [&] { return _stopping; });
}

void FaultSwitches::stop() {
  std::lock_guard<std::mutex> g(_mutex);
  // Nothing in this class lowers the flag again; later waits return at once.
  _stopping = true;
  _changed.notify_all();
}

bool FaultSwitches::stopping() const {
  std::lock_guard<std::mutex> g(_mutex);
  return _stopping;
}

}  // namespace kova::devserver
