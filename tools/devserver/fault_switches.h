#pragma once
// Faults a test can switch on through the control endpoint (only with --enable-faults).
// Thread-safe: one mutex guards every switch; waits wake early when the server stops.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::devserver {

class FaultSwitches {
 public:
  struct Rule {
    std::string path;  // matches when the request path contains it ("" matches all)
    int count = -1;    // requests left; -1 until cleared
    double seconds = 0;
    int status = 0;
    bool before = false;   // delays: before handling instead of before replying
    bool only_ok = false;  // drops: only after a successful (2xx) reply
  };

  // Applies one control request; throws HttpError on a malformed one.
  void apply(const Json& command);
  Json to_json() const;

  // Each take_* consumes one use of the first matching rule.
  double take_delay(const std::string& path, bool before);
  int take_error_page(const std::string& path);
  bool take_drop(const std::string& path, int status);

  // The restaurant orders are matched by number only: a till's client_ref is not known.
  bool ignore_client_ref() const;

  bool down() const;
  void set_down(bool down);
  // Blocks until `down` differs from `from` or stopping; true when it changed.
  bool wait_down_change(bool from);
  // Sleeps up to `seconds`; returns early when the server is stopping.
  void sleep_unless_stopping(double seconds);
  void stop();
  bool stopping() const;

 private:
  static bool _take(std::vector<Rule>& rules, const std::string& path, Rule* out);

  mutable std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<Rule> _delays;
  std::vector<Rule> _error_pages;
  std::vector<Rule> _drops;
  bool _down = false;
  bool _ignore_client_ref = false;
  bool _stopping = false;
};

}  // namespace kova::devserver
