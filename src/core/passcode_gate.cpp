/*
 * Counts wrong entries and turns the count into the time at which a wait ends. Both values are
 * read from a JSON record at construction and written back after a wrong entry, or after a right
 * one that ends a run of failures. check() asks wait_seconds() first, so an entry made during a
 * wait is neither counted nor saved.
 */
#include "core/passcode_gate.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "rules/json.h"

namespace kova {
namespace {

std::string count_of(long long n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

PasscodeGate::PasscodeGate(std::string path)
    : _path(path.empty() ? config_file(PASSCODE_ATTEMPTS_NAME) : std::move(path)) {
  // Parsing with exceptions off turns missing or damaged text into a value that is not an object,
  // so the count then starts at zero.
  const Json stored = Json::parse(read_text_file(_path).value_or(""), nullptr, false);
  if (!stored.is_object()) return;
  const Json failures = stored.value("failures", Json(0));
  const Json until = stored.value("wait_until", Json(0));
  if (failures.is_number_integer()) _failures = std::max(0, failures.get<int>());
  if (until.is_number()) _wait_until = until.get<double>();
}

// Rounds up: 0.2 s left reports 1, so 0 means the wait is over.
long long PasscodeGate::wait_seconds() const {
  const double left = _wait_until - Clock::current().unix_seconds();
  if (left <= 0) return 0;
  // A clock set back must not lock the settings for longer than the longest wait.
  return std::min(static_cast<long long>(std::ceil(left)), PASSCODE_LONGEST_WAIT_S);
}

PasscodeGate::Result PasscodeGate::check(const std::string& entry, const std::string& passcode) {
  if (wait_seconds() > 0) return Result::waiting;
  if (QString::fromStdString(entry).trimmed().toStdString() == passcode) {
    const bool had_failures = _failures > 0;
    _failures = 0;
    _wait_until = 0;
    if (had_failures) _save();
    return Result::accepted;
  }
  ++_failures;
  if (_failures >= PASSCODE_FREE_TRIES) {
    long long wait = PASSCODE_FIRST_WAIT_S;
    // 5 failures skip the loop and wait 30 s, 6 wait 60 s, 11 wait 1920 s; 12 reach 3840, cut to
    // 3600 below. Stopping there keeps a large stored count from overflowing the doubling.
    for (int i = PASSCODE_FREE_TRIES; i < _failures && wait < PASSCODE_LONGEST_WAIT_S; ++i)
      wait *= 2;
    _wait_until = Clock::current().unix_seconds() +
                  static_cast<double>(std::min(wait, PASSCODE_LONGEST_WAIT_S));
  }
  _save();
  return Result::wrong;
}

void PasscodeGate::_save() const {
  Json record = Json::object();
  record["failures"] = _failures;
  record["wait_until"] = _wait_until;
  write_file_atomically(_path, record.dump());
}

std::string wait_in_words(long long seconds) {
  if (seconds < 60) return count_of(seconds, "second");
  // Minutes are the largest unit: 3600 gives "60 minutes".
  const long long minutes = seconds / 60;
  const long long rest = seconds % 60;
  return count_of(minutes, "minute") + (rest == 0 ? "" : " " + count_of(rest, "second"));
}

}  // namespace kova
