/*
 * Converts text between UTF-8 and code page 437 from one table that covers the upper 128 bytes.
 * Decoding indexes the table directly, while encoding looks code points up in a reverse map built
 * from it. Bytes below 0x80 pass through both ways unchanged, control bytes included. Encoding
 * does not fail on malformed or unmapped input but writes "?" and goes on.
 */
#include "printing/cp437.h"

#include <cstdint>
#include <unordered_map>

namespace kova {
namespace {

// Code points of bytes 0x80..0xFF.
const char32_t HIGH_HALF[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Built on the first call and shared afterwards; initialisation of a local static is thread safe.
// Index 2 holds U+00E9, so that code point maps to 0x82.
const std::unordered_map<char32_t, unsigned char>& _reverse() {
  static const auto table = [] {
    std::unordered_map<char32_t, unsigned char> t;
    for (int i = 0; i < 128; ++i) t[HIGH_HALF[i]] = static_cast<unsigned char>(0x80 + i);
    return t;
  }();
  return table;
}

// The lead byte carries the length and the top bits, each later byte six more: U+00E9 becomes C3
// A9.
void _append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string encode_cp437(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto& table = _reverse();
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // The lead byte tells how many continuation bytes must follow and gives the first bits of the
    // code point: 0xC3 sets extra to 1 and cp to 3.
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      out.push_back('?');  // stray continuation or invalid lead byte
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      // The text may end inside a character, or a byte that is not of the form 10xxxxxx may
      // interrupt it.
      if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    if (!ok) {
      out.push_back('?');
      // Resume at the byte that broke the sequence, not after it, so a good character there is
      // kept: C3 41 gives "?A".
      i = j;
      continue;
    }
    auto it = table.find(cp);
    // A character outside the table costs one "?" however many bytes it had, so the three-byte
    // euro sign prints as a single column.
    out.push_back(it == table.end() ? '?' : static_cast<char>(it->second));
    i = j;
  }
  return out;
}

std::string decode_cp437(unsigned char byte) {
  std::string out;
  _append_utf8(out, byte < 0x80 ? char32_t(byte) : HIGH_HALF[byte - 0x80]);
  return out;
}

}  // namespace kova
