#pragma once
// Wrong settings passcodes in a row: the first PASSCODE_FREE_TRIES cost nothing; each wrong
// one after that makes the next try wait, 30 s at first and twice as long each time (at
// most an hour). The count and the end of the wait are kept in a small file in the
// configuration folder, so neither closing the dialog nor restarting the till starts
// afresh; the right passcode clears them. Time comes from Clock. Not thread-safe: the
// settings dialog uses it on the GUI thread only.
#include <string>

namespace kova {

inline constexpr int PASSCODE_FREE_TRIES = 5;
inline constexpr long long PASSCODE_FIRST_WAIT_S = 30;
inline constexpr long long PASSCODE_LONGEST_WAIT_S = 3600;
inline constexpr const char* PASSCODE_ATTEMPTS_NAME = "passcode_attempts.json";

class PasscodeGate {
 public:
  enum class Result { accepted, wrong, waiting };

  // Keeps its count in `path`; empty: PASSCODE_ATTEMPTS_NAME in config_dir().
  explicit PasscodeGate(std::string path = {});

  // Compares the entry, blanks around it ignored, with the passcode; while a wait runs
  // nothing is compared.
  Result check(const std::string& entry, const std::string& passcode);
  // Whole seconds until the next try is allowed; 0 when it is allowed now.
  long long wait_seconds() const;
  int failures() const { return _failures; }

 private:
  void _save() const;

  std::string _path;
  int _failures = 0;
  double _wait_until = 0;  // unix seconds
};

// "30 seconds", "1 minute", "2 minutes 5 seconds".
std::string wait_in_words(long long seconds);

}  // namespace kova
