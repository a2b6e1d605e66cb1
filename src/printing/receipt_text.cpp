#include "printing/receipt_text.h"

#include <QString>
#include <algorithm>
#include <cctype>

namespace kova {
namespace {

bool _space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Letters of code page 437 text: ASCII letters, the underscore and the accented Latin
// letters of the upper half.
bool _letter(unsigned char c) {
  return std::isalpha(c) || c == '_' || (c >= 0x80 && c <= 0x9A) || (c >= 0xA0 && c <= 0xA5) ||
         c == 0xE1;
}

bool _letter_at(const std::string& s, long i) {
  return i >= 0 && i < static_cast<long>(s.size()) &&
         _letter(static_cast<unsigned char>(s[static_cast<std::size_t>(i)]));
}

// A word may end after the hyphen at `i` when two letters (or letter-hyphen-letter)
// precede it and a letter, optionally a hyphen, and a letter follow.
bool _break_after_hyphen(const std::string& s, long i) {
  const bool before = (_letter_at(s, i - 1) && _letter_at(s, i - 2)) ||
                      (_letter_at(s, i - 1) && i >= 3 &&
                       s[static_cast<std::size_t>(i - 2)] == '-' && _letter_at(s, i - 3));
  if (!before || !_letter_at(s, i + 1)) return false;
  if (_letter_at(s, i + 2)) return true;
  return i + 3 < static_cast<long>(s.size()) && s[static_cast<std::size_t>(i + 2)] == '-' &&
         _letter_at(s, i + 3);
}

std::vector<std::string> _chunks(const std::string& s) {
  std::vector<std::string> chunks;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    if (s[i] == ' ') {
      while (j < s.size() && s[j] == ' ') ++j;
    } else {
      while (j < s.size() && s[j] != ' ') {
        if (s[j] == '-' && _break_after_hyphen(s, static_cast<long>(j))) {
          ++j;
          break;
        }
        ++j;
      }
    }
    chunks.push_back(s.substr(i, j - i));
    i = j;
  }
  return chunks;
}

bool _blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return _space(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string trim_text(const std::string& text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && _space(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && _space(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

std::vector<std::string> wrap_words(const std::string& line_text, int width) {
  width = std::max(1, width);
  std::string text;
  for (char c : line_text) {
    if (c == '\t') {
      text.append(8 - text.size() % 8, ' ');
    } else {
      text.push_back(_space(static_cast<unsigned char>(c)) ? ' ' : c);
    }
  }
  std::vector<std::string> chunks = _chunks(text);
  std::reverse(chunks.begin(), chunks.end());
  std::vector<std::string> lines;
  const std::size_t w = static_cast<std::size_t>(width);
  while (!chunks.empty()) {
    std::vector<std::string> cur;
    std::size_t cur_len = 0;
    if (_blank(chunks.back()) && !lines.empty()) chunks.pop_back();
    while (!chunks.empty() && cur_len + chunks.back().size() <= w) {
      cur_len += chunks.back().size();
      cur.push_back(std::move(chunks.back()));
      chunks.pop_back();
    }
    if (!chunks.empty() && chunks.back().size() > w) {
      // A word longer than the line: fill the rest of this line with its head,
      // preferring to cut after a hyphen.
      std::string& chunk = chunks.back();
      const std::size_t space_left = w - cur_len;
      std::size_t end = space_left;
      const auto hyphen = space_left > 0 ? chunk.rfind('-', space_left - 1) : std::string::npos;
      if (hyphen != std::string::npos && hyphen > 0 && chunk.find_first_not_of('-') < hyphen) {
        end = hyphen + 1;
      }
      cur.push_back(chunk.substr(0, end));
      chunk.erase(0, end);
      cur_len = 0;
      for (const auto& c : cur) cur_len += c.size();
    }
    if (!cur.empty() && _blank(cur.back())) cur.pop_back();
    if (!cur.empty()) {
      std::string line;
      for (const auto& c : cur) line += c;
      line = trim_text(line);
      if (!line.empty()) lines.push_back(line);
    }
  }
  return lines;
}

std::string center_text(const std::string& s, int width) {
  const int m = width - static_cast<int>(s.size());
  if (m <= 0) return s;
  const int left = m / 2 + (m & width & 1);
  return std::string(static_cast<std::size_t>(left), ' ') + s +
         std::string(static_cast<std::size_t>(m - left), ' ');
}

std::string left_text(const std::string& s, int width) {
  const int m = width - static_cast<int>(s.size());
  return m <= 0 ? s : s + std::string(static_cast<std::size_t>(m), ' ');
}

std::string right_text(const std::string& s, int width) {
  const int m = width - static_cast<int>(s.size());
  return m <= 0 ? s : std::string(static_cast<std::size_t>(m), ' ') + s;
}

std::string title_case(const std::string& utf8) {
  const QString in = QString::fromStdString(utf8);
  QString out;
  out.reserve(in.size());
  // A word's first letter upper, the rest lower; an apostrophe after a letter stays inside
  // the word (don't). Letters right after a digit are a unit and keep the case they were
  // typed in (500g, 1L).
  enum { outside, word, unit } at = outside;
  QChar previous;
  for (const QChar c : in) {
    if (c.isLetter()) {
      out += at == unit ? c : at == word ? c.toLower() : c.toUpper();
      if (at == outside) at = word;
    } else {
      out += c;
      at = c.isDigit() ? unit : (c == QLatin1Char('\'') && previous.isLetter()) ? word : outside;
    }
    previous = c;
  }
  return out.toStdString();
}

std::string upper_case(const std::string& utf8) {
  return QString::fromStdString(utf8).toUpper().toStdString();
}

}  // namespace kova
