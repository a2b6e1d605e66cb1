#include "printing/receipt_numbers.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <system_error>

namespace kova {
namespace {

std::string _trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool _parse_decimal(const Json& value, double& out) {
  if (value.is_boolean()) {
    out = value.get<bool>() ? 1.0 : 0.0;
    return true;
  }
  if (value.is_number()) {
    out = value.get<double>();
    return true;
  }
  if (!value.is_string()) return false;
  std::string text;
  for (char c : _trim(value.get<std::string>())) {
    if (c != ',') text.push_back(c);
  }
  if (text.empty()) return false;
  std::size_t start = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    start = 1;
  }
  if (start >= text.size()) return false;
  const char first = text[start];
  if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '.')) return false;
  double v = 0.0;
  const char* begin = text.data() + start;
  const char* end = text.data() + text.size();
  auto res = std::from_chars(begin, end, v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != end) return false;
  out = negative ? -v : v;
  return true;
}

}  // namespace

double _receipt_num(const Json& value, double fallback) {
  double v = 0.0;
  return _parse_decimal(value, v) ? v : fallback;
}

bool _receipt_is_number(const Json& value) {
  double v = 0.0;
  return _parse_decimal(value, v);
}

double _round_places(double value, int places) {
  if (!std::isfinite(value)) return value;
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
  if (res.ec != std::errc()) return value;
  double out = 0.0;
  std::from_chars(buf, res.ptr, out);
  return out;
}

std::string _grouped_fixed(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  std::string text(buf, res.ptr);
  std::string sign;
  if (!text.empty() && text[0] == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  const auto point = text.find('.');
  std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point);
  std::string grouped;
  const int n = static_cast<int>(whole.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(whole[static_cast<std::size_t>(i)]);
  }
  return sign + grouped + fraction;
}

std::string _general_form(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : "0";
}

std::string _shortest_form(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : "0";
}

}  // namespace kova
