/*
 * Re-encodes a page body as UTF-8 when its Content-Type names one of two single-byte charsets, and
 * returns it untouched otherwise. The charset name is cut out of the header value first; then each
 * byte is mapped to a code point and written as one to three UTF-8 bytes.
 */
#include "api/page_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace kova {
namespace {

// windows-1252 code points for bytes 0x80..0x9F (0 where the byte is undefined).
constexpr std::uint16_t _CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Covers code points up to 0xFFFF, enough for the table above, whose largest entry is 0x2122. For
// 0x20AC the last branch writes E2 82 AC.
void _append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string declared_charset(const std::string& content_type) {
  std::string lower = content_type;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto at = lower.find("charset=");
  if (at == std::string::npos) return "";
  std::string value = lower.substr(at + 8);
  const auto end = value.find_first_of("; \t");
  if (end != std::string::npos) value.resize(end);
  // A quoted value is legal in the header, so charset="ISO-8859-1" must end up as iso-8859-1 to
  // match the names compared below.
  value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
  return value;
}

std::string page_text_as_utf8(const std::string& body, const std::string& content_type) {
  const std::string charset = declared_charset(content_type);
  const bool latin1 = charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" ||
                      charset == "iso8859-1";
  const bool cp1252 = charset == "windows-1252" || charset == "cp1252";
  if (!latin1 && !cp1252) return body;
  std::string out;
  out.reserve(body.size() + body.size() / 4);
  for (unsigned char c : body) {
    std::uint32_t cp = c;
    // Only windows-1252 remaps this range: 0x80 becomes U+20AC there but stays U+0080 under
    // ISO-8859-1. A byte with a 0 entry, such as 0x81, keeps its own value.
    if (cp1252 && c >= 0x80 && c <= 0x9F && _CP1252_HIGH[c - 0x80] != 0) {
      cp = _CP1252_HIGH[c - 0x80];
    }
    _append_utf8(out, cp);
  }
  return out;
}

}  // namespace kova
