#pragma once
// Readers for one line of scan-box text: a plain code, a count with a code ("3*P101",
// "P101*3"), a weighing-scale label, a return ("rP101") or a command on the newest line
// ("+2"). Whatever does not match a rule exactly is taken whole as a plain code.
#include <optional>
#include <string>
#include <utility>

#include "rules/json.h"

namespace kova {

inline constexpr const char* SCALE_PREFIX = "20";
inline constexpr int SCALE_CODE_LEN = 5;
inline constexpr int SCALE_QTY_LEN = 5;
inline constexpr int SCALE_QTY_DECIMALS = 3;

struct ScanResult {
  std::string code;
  std::optional<double> qty;  // absent when the operator typed no count
};

// Code and count. All-digit text (spaces allowed) is never split.
ScanResult parse_scan(const std::string& text);

struct ScaleLabel {
  enum class Kind { NotALabel, Invalid, Valid };
  Kind kind = Kind::NotALabel;
  std::string code;
  double qty = 0;
};
// A "20" EAN-13 weighing-scale label: code and quantity, Invalid when the text has the
// shape of a label but fails its check, NotALabel for any other text.
ScaleLabel _parse_scale_barcode(const std::string& text);

// The EAN-13 check digit over the first 12 digits of `digits`.
int ean13_check_digit(const std::string& digits);

// What identifies a product or an invoice row: ("code", folded code), ("variant_id", id),
// ("serial_id", id) or ("item", id); nothing when the map has none.
using ScanIdentity = std::pair<std::string, std::string>;
std::optional<ScanIdentity> _scan_identity(const Json& map);

// A return scan: text starting with "r" or "R"; the rest, trimmed, is the code (which may
// be empty: nothing to look up). Absent for any other text.
std::optional<std::string> parse_return_scan(const std::string& text);

struct RecentLineCommand {
  char command = 0;  // '*', '+', '-' or '='
  double value = 0;
};
// A command on the newest line: with spaces and commas removed, one of * + - = and then a
// decimal number ("+2", "=99.5"). Absent for any other text.
std::optional<RecentLineCommand> parse_recent_line_command(const std::string& text);

// One line of the scan box read in the sale screen's order: empty text, a recent-line
// command, the return prefix, a scale label, then count and code.
struct ScanBoxReading {
  enum class Kind {
    Empty,              // nothing typed
    Command,            // `command` holds it
    ReturnWithoutCode,  // "r" with nothing after it
    InvalidScaleLabel,  // `code` holds the label text that failed its check
    Product,            // look up `code`; `qty` as typed or from the label
  };
  Kind kind = Kind::Empty;
  RecentLineCommand command;
  std::string code;
  // For a return, negative: minus the typed size, or -1 when none was typed.
  std::optional<double> qty;
  bool is_return = false;
  bool from_scale = false;
};
ScanBoxReading read_scan_box(const std::string& text);

}  // namespace kova
