/*
 * Builds the text parts of request addresses: a server address completed from what was typed, a
 * path without outer slashes, and a query or form string made from a JSON object. encode_params
 * turns each value into text with param_text and then escapes key and value separately, so the "&"
 * and "=" it adds stay the only separators.
 */
#include "api/url_text.h"

namespace kova {
namespace {
constexpr const char* _DEFAULT_ADDRESS = "http://127.0.0.1:8000";

bool _starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A scheme is read without regard to case: "HTTPS://shop.example" already has one.
bool _starts_with_any_case(const std::string& s, const std::string& prefix) {
  // The prefix must be given in lower case, because only the characters of s are folded.
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

void _drop_trailing_slashes(std::string& s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
}
}  // namespace

std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Bytes are taken as unsigned so that the shift below gives an index of 0 to 15. UTF-8 text is
  // escaped byte by byte: "é" becomes %C3%A9, and a space becomes %20, not "+".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string param_text(const Json& value) {
  // Text is handled before dump(), which would put quotes around it. Arrays and objects do go out
  // as their JSON text.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

// A null member keeps its key: {"a": "x y", "b": null} gives "a=x%20y&b=".
std::string encode_params(const Json& params) {
  std::string out;
  if (!params.is_object()) return out;
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (!out.empty()) out.push_back('&');
    out += url_encode(it.key());
    out.push_back('=');
    out += url_encode(param_text(it.value()));
  }
  return out;
}

std::string strip_slashes(const std::string& path) {
  const auto b = path.find_first_not_of('/');
  if (b == std::string::npos) return "";
  const auto e = path.find_last_not_of('/');
  return path.substr(b, e - b + 1);
}

std::string normalised_address(const std::string& raw) {
  const auto b = raw.find_first_not_of(" \t\r\n\f\v");
  std::string s;
  if (b != std::string::npos) {
    const auto e = raw.find_last_not_of(" \t\r\n\f\v");
    s = raw.substr(b, e - b + 1);
  }
  // Done before the empty test, so an entry of slashes alone also gets the default address.
  _drop_trailing_slashes(s);
  if (s.empty()) return _DEFAULT_ADDRESS;
  if (!_starts_with_any_case(s, "http://") && !_starts_with_any_case(s, "https://")) {
    const std::string host = s.substr(0, s.find('/'));
    const bool local = _starts_with(host, "127.") || _starts_with(host, "10.") ||
                       _starts_with(host, "192.168.") || _starts_with(host, "172.") ||
                       _starts_with(host, "localhost") || host.find(':') != std::string::npos;
    s = (local ? "http://" : "https://") + s;
  }
  _drop_trailing_slashes(s);
  return s;
}

}  // namespace kova
