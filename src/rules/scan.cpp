/*
 * Splits scan-box text into a code and a quantity, and derives comparable identities from JSON
 * maps. read_scan_box is the entry that ties the readers together: it tries them in a fixed order,
 * and the first that claims the text decides the kind. The order matters because the forms
 * overlap, for example a label is also plain digits. Text that fits no special form ends up as a
 * product code without a count. Quantities from counts and labels are positive, and only
 * read_scan_box turns them negative for returns.
 */
#include "rules/scan.h"

#include <cmath>

#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/text.h"

namespace kova {
namespace {

// Tests ASCII white space and the control separators 0x1C to 0x1F only; bytes of multi-byte UTF-8
// characters never match, so such characters are not cut apart.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the quantity separator starting at `i` (0 when none): *, x, X or ×; a hyphen
// too when `hyphen` is set.
std::size_t separator_at(const std::string& t, std::size_t i, bool hyphen) {
  // Returns a byte length because × takes two bytes in UTF-8 and the caller has to step over both.
  if (i >= t.size()) return 0;
  char c = t[i];
  if (c == '*' || c == 'x' || c == 'X' || (hyphen && c == '-')) return 1;
  if (c == '\xC3' && i + 1 < t.size() && t[i + 1] == '\x97') return 2;  // U+00D7
  return 0;
}

std::size_t skip_space(const std::string& t, std::size_t i) {
  while (i < t.size() && is_space(t[i])) ++i;
  return i;
}

std::string trim_ascii_right(const std::string& t) {
  std::size_t e = t.size();
  while (e > 0 && is_space(t[e - 1])) --e;
  return t.substr(0, e);
}

// "3*P101", "3 P101", "3x P101", "12-345": count first.
bool count_first(const std::string& t, ScanResult& out) {
  std::size_t i = skip_space(t, 0);
  std::size_t j = i;
  while (j < t.size() && is_digit(t[j])) ++j;
  if (j == i) return false;
  // The point belongs to the number only when a digit follows: "1.5*P101" counts 1.5, while
  // "3.*P101" stops at the point and is not split here.
  if (j + 1 < t.size() && t[j] == '.' && is_digit(t[j + 1])) {
    ++j;
    while (j < t.size() && is_digit(t[j])) ++j;
  }
  std::string number = t.substr(i, j - i);
  std::size_t k = skip_space(t, j);
  std::size_t code_start = std::string::npos;
  if (std::size_t sep = separator_at(t, k, true)) {
    std::size_t r = skip_space(t, k + sep);
    if (r < t.size()) code_start = r;
  }
  // A white-space character is itself a separator.
  if (code_start == std::string::npos && k > j && k < t.size()) code_start = k;
  // A separator with nothing after it gives no code by itself, so "3*" fails. In "3 x" the space
  // serves as the separator instead, and x becomes the code.
  if (code_start == std::string::npos) return false;
  double qty = 0;
  parse_decimal(number, qty);
  std::string code = trim(trim_ascii_right(t.substr(code_start)));
  // A count of 0 is refused, which leaves the text to the next reader.
  if (code.empty() || !(qty > 0)) return false;
  out.code = code;
  out.qty = qty;
  return true;
}

// "P101*3", "BOX12": count last, split at the last separator followed only by a number.
bool count_last(const std::string& t, ScanResult& out) {
  std::size_t end = t.size();
  while (end > 0 && is_space(t[end - 1])) --end;
  std::size_t q = end;
  while (q > 0 && is_digit(t[q - 1])) --q;
  if (q == end) return false;
  std::size_t start = q;
  // Steps back over a fraction so that "P101*1.5" gives 1.5 and not 5. Digits are needed before
  // the point, so "P101*.5" is not split.
  if (q > 0 && t[q - 1] == '.') {
    std::size_t q2 = q - 1;
    while (q2 > 0 && is_digit(t[q2 - 1])) --q2;
    if (q2 == q - 1) return false;
    start = q2;
  }
  std::string number = t.substr(start, end - start);
  std::size_t s = start;
  while (s > 0 && is_space(t[s - 1])) --s;
  std::size_t sep_at;
  // The hyphen is not accepted here, so a code such as "AB-12" stays whole. "BOX12" does split at
  // its X, giving code BO and count 12.
  if (s >= 1 && separator_at(t, s - 1, false) == 1) {
    sep_at = s - 1;
  } else if (s >= 2 && separator_at(t, s - 2, false) == 2) {
    sep_at = s - 2;
  } else {
    return false;
  }
  std::size_t c = sep_at;
  while (c > 0 && is_space(t[c - 1])) --c;
  std::size_t code_begin = skip_space(t, 0);
  if (c <= code_begin) return false;
  double qty = 0;
  parse_decimal(number, qty);
  std::string code = trim(t.substr(code_begin, c - code_begin));
  if (code.empty() || !(qty > 0)) return false;
  out.code = code;
  out.qty = qty;
  return true;
}

// Keeps number types apart in the text: the integer 5 gives "5" and the float 5.0 gives "5.0", so
// the two do not compare equal as identities.
std::string text_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "";
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
    case Json::value_t::number_float: return format_shortest(value.get<double>());
    default: return value.dump();
  }
}

bool no_id(const Json& value) {
  return _is_blank(value) || (value.is_string() && value.get<std::string>() == "0");
}

}  // namespace

ScanResult parse_scan(const std::string& text) {
  ScanResult out;
  std::string t = trim(text);
  if (t.empty()) return out;
  // Without this test "12 345" would be read as 12 pieces of 345. Only the plain space is passed
  // over; any other non-digit ends the check.
  bool digits_only = false;
  for (char c : t) {
    if (c == ' ') continue;
    if (!is_digit(c)) {
      digits_only = false;
      break;
    }
    digits_only = true;
  }
  if (digits_only) {
    out.code = t;
    return out;
  }
  // Count first has priority, so "3*P*5" is 3 of "P*5". Both readers write to `out` only when they
  // succeed.
  if (count_first(t, out) || count_last(t, out)) return out;
  out = ScanResult{};
  out.code = t;
  return out;
}

// Digits weigh 1 and 3 in turn from the left. For 200012300150 the sum is 11 + 3 * 3 = 20, and the
// outer modulo turns the resulting 10 into 0. The characters must be digits; this is not checked
// here.
int ean13_check_digit(const std::string& digits) {
  int sum = 0;
  for (int i = 0; i < 12 && i < static_cast<int>(digits.size()); ++i) {
    int d = digits[static_cast<std::size_t>(i)] - '0';
    sum += (i % 2 == 0) ? d : 3 * d;
  }
  return (10 - sum % 10) % 10;
}

ScaleLabel _parse_scale_barcode(const std::string& text) {
  ScaleLabel label;
  std::string t = trim(text);
  const std::size_t length = 2 + SCALE_CODE_LEN + SCALE_QTY_LEN + 1;
  if (t.size() != length || t.compare(0, 2, SCALE_PREFIX) != 0) return label;
  for (char c : t) {
    if (!is_digit(c)) return label;
  }
  // From here the text has the shape of a label, so each early return reports Invalid: a wrong
  // check digit, a code of zeros only, or a zero quantity.
  label.kind = ScaleLabel::Kind::Invalid;
  if (ean13_check_digit(t) != t[12] - '0') return label;
  // For 2000123001500 the code part 00123 becomes 123, and the quantity part 00150 becomes 0.15.
  std::string code = t.substr(2, SCALE_CODE_LEN);
  std::size_t nz = code.find_first_not_of('0');
  code = nz == std::string::npos ? "" : code.substr(nz);
  long thousandths = std::stol(t.substr(2 + SCALE_CODE_LEN, SCALE_QTY_LEN));
  double qty = round_to(static_cast<double>(thousandths) / 1000.0, SCALE_QTY_DECIMALS);
  if (code.empty() || qty == 0) return label;
  label.kind = ScaleLabel::Kind::Valid;
  label.code = code;
  label.qty = qty;
  return label;
}

std::optional<ScanIdentity> _scan_identity(const Json& map) {
  if (!map.is_object()) return std::nullopt;
  auto get = [&](const char* key) -> const Json& {
    static const Json NONE;
    auto it = map.find(key);
    return it == map.end() ? NONE : *it;
  };
  // All three fields yield the kind "code", so a barcode in one map can match a code in another.
  // Folding makes the match ignore letter case.
  for (const char* key : {"code", "barcode", "vcode"}) {
    std::string value = case_fold(trim(text_of(get(key))));
    if (!value.empty()) return ScanIdentity{"code", value};
  }
  for (const char* key : {"variant_id", "serial_id"}) {
    const Json& value = get(key);
    if (!no_id(value)) return ScanIdentity{key, text_of(value)};
  }
  for (const char* key : {"item_id", "product_id", "id"}) {
    const Json& value = get(key);
    if (_is_blank(value)) continue;
    // Blank values were skipped above, so this catches the text "0", which ends the search instead
    // of moving on to the next key.
    if (no_id(value)) return std::nullopt;
    return ScanIdentity{"item", text_of(value)};
  }
  return std::nullopt;
}

// Any text that begins with r counts, whatever follows; the rest is not checked here.
std::optional<std::string> parse_return_scan(const std::string& text) {
  std::string t = trim(text);
  if (t.empty() || (t[0] != 'r' && t[0] != 'R')) return std::nullopt;
  return trim(t.substr(1));
}

std::optional<RecentLineCommand> parse_recent_line_command(const std::string& text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != ',') compact += c;
  }
  // A sign alone is not a command. Since commas are dropped, "+1,250" carries 1250, and the number
  // may have its own sign, as in "=-5".
  if (compact.size() < 2) return std::nullopt;
  char c = compact[0];
  if (c != '*' && c != '+' && c != '-' && c != '=') return std::nullopt;
  double value = 0;
  if (!parse_decimal(compact.substr(1), value)) return std::nullopt;
  return RecentLineCommand{c, value};
}

ScanBoxReading read_scan_box(const std::string& text) {
  ScanBoxReading out;
  std::string t = trim(text);
  if (t.empty()) return out;
  // Tested on the whole text only: after a return prefix, "+2" is no longer a command but goes on
  // as a code.
  if (auto command = parse_recent_line_command(t)) {
    out.kind = ScanBoxReading::Kind::Command;
    out.command = *command;
    return out;
  }
  if (auto rest = parse_return_scan(t)) {
    out.is_return = true;
    if (rest->empty()) {
      out.kind = ScanBoxReading::Kind::ReturnWithoutCode;
      return out;
    }
    t = *rest;
  }
  ScaleLabel label = _parse_scale_barcode(t);
  if (label.kind == ScaleLabel::Kind::Invalid) {
    out.kind = ScanBoxReading::Kind::InvalidScaleLabel;
    out.code = t;
    return out;
  }
  out.kind = ScanBoxReading::Kind::Product;
  if (label.kind == ScaleLabel::Kind::Valid) {
    out.from_scale = true;
    out.code = label.code;
    out.qty = label.qty;
  } else {
    ScanResult parsed = parse_scan(t);
    out.code = parsed.code;
    out.qty = parsed.qty;
  }
  // "r3*P101" gives -3, a returned label of 0.15 gives -0.15, and "rP101" gives -1. Without the
  // prefix, an absent count stays absent.
  if (out.is_return) out.qty = out.qty ? -std::fabs(*out.qty) : -1.0;
  return out;
}

}  // namespace kova
