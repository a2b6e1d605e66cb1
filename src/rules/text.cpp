/*
 * Trims, lower-cases and folds UTF-8 strings, with a byte-wise path for pure ASCII input and a
 * detour through QString for everything else. Each public function that changes text tests for
 * ASCII first, and both paths must agree on what a space or a letter pair is. Case folding adds a
 * sorted table for characters that grow when folded, since the per-character Qt call returns just
 * one code point. Comparison is built on folding, so a change to the table changes which texts
 * count as equal. No state is kept between calls.
 */
#include "rules/text.h"

#include <QString>
#include <QVector>
#include <algorithm>
#include <cstdint>

namespace kova {
namespace {

bool is_ascii(const std::string& text) {
  // The unsigned type matters: where plain char is signed, bytes from 0x80 up would be negative
  // and the test below would never fire. Empty text counts as ASCII.
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Tab to carriage return, space, and the separators 0x1c to 0x1f. The QString path in trim adds
// those same separators, so one non-ASCII letter in a text does not change how its ends are
// trimmed.
bool is_ascii_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
}

// Characters whose full case folding is more than one character (Unicode CaseFolding.txt,
// status F); all others fold one to one.
struct MultiFold {
  std::uint32_t code_point;
  const char* folded;
};
// Must stay in ascending order of code_point, because case_fold searches it by halves; an entry
// out of place could be missed. The folded texts are zero-terminated UTF-8 and are appended as
// they stand.
const MultiFold MULTI_FOLDS[] = {
    {0x00DF, "\x73\x73"},
    {0x0130, "\x69\xCC\x87"},
    {0x0149, "\xCA\xBC\x6E"},
    {0x01F0, "\x6A\xCC\x8C"},
    {0x0390, "\xCE\xB9\xCC\x88\xCC\x81"},
    {0x03B0, "\xCF\x85\xCC\x88\xCC\x81"},
    {0x0587, "\xD5\xA5\xD6\x82"},
    {0x1E96, "\x68\xCC\xB1"},
    {0x1E97, "\x74\xCC\x88"},
    {0x1E98, "\x77\xCC\x8A"},
    {0x1E99, "\x79\xCC\x8A"},
    {0x1E9A, "\x61\xCA\xBE"},
    {0x1E9E, "\x73\x73"},
    {0x1F50, "\xCF\x85\xCC\x93"},
    {0x1F52, "\xCF\x85\xCC\x93\xCC\x80"},
    {0x1F54, "\xCF\x85\xCC\x93\xCC\x81"},
    {0x1F56, "\xCF\x85\xCC\x93\xCD\x82"},
    {0x1F80, "\xE1\xBC\x80\xCE\xB9"},
    {0x1F81, "\xE1\xBC\x81\xCE\xB9"},
    {0x1F82, "\xE1\xBC\x82\xCE\xB9"},
    {0x1F83, "\xE1\xBC\x83\xCE\xB9"},
    {0x1F84, "\xE1\xBC\x84\xCE\xB9"},
    {0x1F85, "\xE1\xBC\x85\xCE\xB9"},
    {0x1F86, "\xE1\xBC\x86\xCE\xB9"},
    {0x1F87, "\xE1\xBC\x87\xCE\xB9"},
    {0x1F88, "\xE1\xBC\x80\xCE\xB9"},
    {0x1F89, "\xE1\xBC\x81\xCE\xB9"},
    {0x1F8A, "\xE1\xBC\x82\xCE\xB9"},
    {0x1F8B, "\xE1\xBC\x83\xCE\xB9"},
    {0x1F8C, "\xE1\xBC\x84\xCE\xB9"},
    {0x1F8D, "\xE1\xBC\x85\xCE\xB9"},
    {0x1F8E, "\xE1\xBC\x86\xCE\xB9"},
    {0x1F8F, "\xE1\xBC\x87\xCE\xB9"},
    {0x1F90, "\xE1\xBC\xA0\xCE\xB9"},
    {0x1F91, "\xE1\xBC\xA1\xCE\xB9"},
    {0x1F92, "\xE1\xBC\xA2\xCE\xB9"},
    {0x1F93, "\xE1\xBC\xA3\xCE\xB9"},
    {0x1F94, "\xE1\xBC\xA4\xCE\xB9"},
    {0x1F95, "\xE1\xBC\xA5\xCE\xB9"},
    {0x1F96, "\xE1\xBC\xA6\xCE\xB9"},
    {0x1F97, "\xE1\xBC\xA7\xCE\xB9"},
    {0x1F98, "\xE1\xBC\xA0\xCE\xB9"},
    {0x1F99, "\xE1\xBC\xA1\xCE\xB9"},
    {0x1F9A, "\xE1\xBC\xA2\xCE\xB9"},
    {0x1F9B, "\xE1\xBC\xA3\xCE\xB9"},
    {0x1F9C, "\xE1\xBC\xA4\xCE\xB9"},
    {0x1F9D, "\xE1\xBC\xA5\xCE\xB9"},
    {0x1F9E, "\xE1\xBC\xA6\xCE\xB9"},
    {0x1F9F, "\xE1\xBC\xA7\xCE\xB9"},
    {0x1FA0, "\xE1\xBD\xA0\xCE\xB9"},
    {0x1FA1, "\xE1\xBD\xA1\xCE\xB9"},
    {0x1FA2, "\xE1\xBD\xA2\xCE\xB9"},
    {0x1FA3, "\xE1\xBD\xA3\xCE\xB9"},
    {0x1FA4, "\xE1\xBD\xA4\xCE\xB9"},
    {0x1FA5, "\xE1\xBD\xA5\xCE\xB9"},
    {0x1FA6, "\xE1\xBD\xA6\xCE\xB9"},
    {0x1FA7, "\xE1\xBD\xA7\xCE\xB9"},
    {0x1FA8, "\xE1\xBD\xA0\xCE\xB9"},
    {0x1FA9, "\xE1\xBD\xA1\xCE\xB9"},
    {0x1FAA, "\xE1\xBD\xA2\xCE\xB9"},
    {0x1FAB, "\xE1\xBD\xA3\xCE\xB9"},
    {0x1FAC, "\xE1\xBD\xA4\xCE\xB9"},
    {0x1FAD, "\xE1\xBD\xA5\xCE\xB9"},
    {0x1FAE, "\xE1\xBD\xA6\xCE\xB9"},
    {0x1FAF, "\xE1\xBD\xA7\xCE\xB9"},
    {0x1FB2, "\xE1\xBD\xB0\xCE\xB9"},
    {0x1FB3, "\xCE\xB1\xCE\xB9"},
    {0x1FB4, "\xCE\xAC\xCE\xB9"},
    {0x1FB6, "\xCE\xB1\xCD\x82"},
    {0x1FB7, "\xCE\xB1\xCD\x82\xCE\xB9"},
    {0x1FBC, "\xCE\xB1\xCE\xB9"},
    {0x1FC2, "\xE1\xBD\xB4\xCE\xB9"},
    {0x1FC3, "\xCE\xB7\xCE\xB9"},
    {0x1FC4, "\xCE\xAE\xCE\xB9"},
    {0x1FC6, "\xCE\xB7\xCD\x82"},
    {0x1FC7, "\xCE\xB7\xCD\x82\xCE\xB9"},
    {0x1FCC, "\xCE\xB7\xCE\xB9"},
    {0x1FD2, "\xCE\xB9\xCC\x88\xCC\x80"},
    {0x1FD3, "\xCE\xB9\xCC\x88\xCC\x81"},
    {0x1FD6, "\xCE\xB9\xCD\x82"},
    {0x1FD7, "\xCE\xB9\xCC\x88\xCD\x82"},
    {0x1FE2, "\xCF\x85\xCC\x88\xCC\x80"},
    {0x1FE3, "\xCF\x85\xCC\x88\xCC\x81"},
    {0x1FE4, "\xCF\x81\xCC\x93"},
    {0x1FE6, "\xCF\x85\xCD\x82"},
    {0x1FE7, "\xCF\x85\xCC\x88\xCD\x82"},
    {0x1FF2, "\xE1\xBD\xBC\xCE\xB9"},
    {0x1FF3, "\xCF\x89\xCE\xB9"},
    {0x1FF4, "\xCF\x8E\xCE\xB9"},
    {0x1FF6, "\xCF\x89\xCD\x82"},
    {0x1FF7, "\xCF\x89\xCD\x82\xCE\xB9"},
    {0x1FFC, "\xCF\x89\xCE\xB9"},
    {0xFB00, "\x66\x66"},
    {0xFB01, "\x66\x69"},
    {0xFB02, "\x66\x6C"},
    {0xFB03, "\x66\x66\x69"},
    {0xFB04, "\x66\x66\x6C"},
    {0xFB05, "\x73\x74"},
    {0xFB06, "\x73\x74"},
    {0xFB13, "\xD5\xB4\xD5\xB6"},
    {0xFB14, "\xD5\xB4\xD5\xA5"},
    {0xFB15, "\xD5\xB4\xD5\xAB"},
    {0xFB16, "\xD5\xBE\xD5\xB6"},
    {0xFB17, "\xD5\xB4\xD5\xAD"},
};

// Works on its own copy, so the caller's string is untouched. 'Q' is 81, and 81 - 65 + 97 gives
// 113, which is 'q'.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string trim(const std::string& text) {
  if (is_ascii(text)) {
    // b and e bound the part kept. For two spaces, "a" and one space, b stops at 2 and e at 3, so
    // one byte is copied. For text of spaces alone b reaches e, the second loop never runs and the
    // result is empty.
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && is_ascii_space(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && is_ascii_space(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
  }
  // Positions here are UTF-16 units, not bytes. Bytes that are not valid UTF-8 become replacement
  // characters in the conversion, so such text does not come back byte for byte.
  QString s = QString::fromStdString(text);
  int b = 0;
  int e = s.size();
  auto space = [](QChar c) { return c.isSpace() || (c.unicode() >= 0x1c && c.unicode() <= 0x1f); };
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.mid(b, e - b).toStdString();
}

std::string to_lower(const std::string& text) {
  if (is_ascii(text)) return ascii_lower(text);
  return QString::fromStdString(text).toLower().toStdString();
}

std::string case_fold(const std::string& text) {
  if (is_ascii(text)) return ascii_lower(text);
  // UTF-32 gives one element per code point, so characters beyond 16 bits are looked up whole and
  // not as two surrogates.
  const std::u32string points = QString::fromStdString(text).toStdU32String();
  std::string out;
  // Just a starting size: the result can outgrow the input, as 0x0390 takes two bytes in UTF-8 and
  // folds to six.
  out.reserve(text.size());
  for (const char32_t cp : points) {
    auto it = std::lower_bound(std::begin(MULTI_FOLDS), std::end(MULTI_FOLDS), cp,
                               [](const MultiFold& f, uint c) { return f.code_point < c; });
    // The search returns the first entry not below cp, so a hit still needs the equality test. For
    // 0x00E9 it lands on 0x0130, which differs, and the one-to-one fold below is used. Above
    // 0xFB17 it returns the end, which must not be read.
    if (it != std::end(MULTI_FOLDS) && it->code_point == cp) {
      out += it->folded;
      continue;
    }
    out += QString::fromStdU32String(std::u32string(1, QChar::toCaseFolded(cp))).toStdString();
  }
  return out;
}

// Nothing is normalised, so an accented letter stored as one code point differs from the same
// letter stored as a base letter plus a combining accent.
bool equals_ignoring_case(const std::string& a, const std::string& b) {
  return case_fold(a) == case_fold(b);
}

}  // namespace kova
