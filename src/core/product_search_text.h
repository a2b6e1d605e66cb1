#pragma once
// What the two halves of the product search share: the parsed term, the rows it reads,
// how a text is cut into the pieces the trigram index knows, and a term range's select.
// Only the product search's own files include it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/product_search.h"

namespace kova {

struct ProductSearch::Query {
  std::string term;                // trimmed, as typed
  std::vector<std::string> words;  // lower-cased
  std::string field;               // "code", "name" or "both"
  std::string where;               // the match condition
  std::string rank;                // the rank expression
};

struct ProductSearch::Row {
  std::string name;
  std::int64_t prod_id = 0;
  std::string payload;
};

namespace product_search_text {

// First parameter number of a plan's own values.
constexpr int EXTRA_BINDS = 40;

inline int char_count(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Runs of the text between LIKE wildcards of at least `shortest` characters (by default
// long enough for the trigram index).
inline std::vector<std::string> search_fragments(const std::string& s, int shortest = 3) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty() && char_count(cur) >= shortest) out.push_back(cur);
    cur.clear();
  };
  for (char c : s) {
    if (c == '%' || c == '_')
      flush();
    else
      cur += c;
  }
  flush();
  return out;
}

// Every run of three characters of `s`.
inline std::vector<std::string> text_trigrams(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(s.size());
  std::vector<std::string> out;
  for (size_t i = 0; i + 3 < starts.size(); ++i)
    out.push_back(s.substr(starts[i], starts[i + 3] - starts[i]));
  return out;
}

// The smallest text above every text that starts with `p` (bytes); empty when none.
inline std::string prefix_successor(std::string p) {
  while (!p.empty() && static_cast<unsigned char>(p.back()) == 0xFF) p.pop_back();
  if (!p.empty()) p.back() = static_cast<char>(static_cast<unsigned char>(p.back()) + 1);
  return p;
}

// A term range's rows: those holding a term of `column` (of either column when null) that
// starts with `piece`. `bind` gives the parameter name of a value.
template <class Bind>
std::string range_select(const char* column, const std::string& piece, Bind bind) {
  const std::string hi = prefix_successor(piece);
  return std::string("SELECT doc FROM temp.products_fts_terms WHERE ") +
         (column ? std::string("col = '") + column + "' AND " : std::string()) +
         "term >= " + bind(piece) + " AND term < " + bind(hi);
}

}  // namespace product_search_text
}  // namespace kova
