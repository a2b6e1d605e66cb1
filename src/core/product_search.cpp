#include "core/product_search.h"

#include <sqlite3.h>

#include <QString>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/cache_values.h"
#include "core/sqlite_db.h"

namespace kova {

namespace cv = cache_values;

namespace {

// Trigram candidate lists below Tuning::candidate_cap are checked row by row; above it
// the term is common enough that a walk in name order finds `limit` rows sooner. The
// walk may take Tuning::walk_budget_ticks progress ticks of PROGRESS_OPS virtual-machine
// steps before it gives way to the candidates after all.
constexpr int PROGRESS_OPS = 1000;
// Prefix ranges are read per upper/lower-case spelling up to this many spellings.
constexpr int MAX_CASE_VARIANTS = 16;

int _char_count(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Runs of the text between LIKE wildcards that are long enough for the trigram index.
std::vector<std::string> _fragments(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (_char_count(cur) >= 3) out.push_back(cur);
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

std::string _phrase(const std::string& column, const std::string& text) {
  std::string q = column + " : \"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::string _and(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " AND ") + p;
  return out;
}

// The smallest text above every text that starts with `p` (bytes); empty when none.
std::string _successor(std::string p) {
  while (!p.empty() && static_cast<unsigned char>(p.back()) == 0xFF) p.pop_back();
  if (!p.empty()) p.back() = static_cast<char>(static_cast<unsigned char>(p.back()) + 1);
  return p;
}

int _on_progress(void* ctx) {
  int& ticks = *static_cast<int*>(ctx);
  return --ticks < 0 ? 1 : 0;
}

}  // namespace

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

ProductSearch::ProductSearch(SqliteDb& db, std::string index_prefix, Tuning tuning)
    : _db(db), _prefix(std::move(index_prefix)), _tuning(tuning) {}

namespace {

bool _prepare(const std::string& term, const std::string& field, std::string& trimmed,
              std::vector<std::string>& words, std::string& which) {
  const QString t = QString::fromStdString(term).trimmed();
  if (t.isEmpty()) return false;
  trimmed = t.toStdString();
  QString word;
  for (const QChar c : t.toLower() + QLatin1Char(' ')) {
    if (!c.isSpace()) {
      word += c;
    } else if (!word.isEmpty()) {
      words.push_back(word.toStdString());
      word.clear();
    }
  }
  which = field == "code" || field == "name" ? field : "both";
  return true;
}

// Parameters: ?1 = %term%, ?2 = term, ?3 = limit, ?4 and ?5 free for the caller, words
// from ?10 on.
std::string _where(const std::string& field, size_t nwords) {
  std::string name;
  for (size_t i = 0; i < nwords; ++i)
    name += (i ? " AND " : "") + std::string("blob LIKE ?") + std::to_string(10 + i);
  if (name.empty()) name = "0";
  if (field == "code") return "(code LIKE ?1)";
  if (field == "name") return "(" + name + ")";
  return "((" + name + ") OR code LIKE ?1)";
}

const char* const RANK =
    "CASE WHEN lower(code) = lower(?2) THEN 0 WHEN instr(lower(name), lower(?2)) = 1 THEN 1 ELSE 2 END";
const char* const NOT_RANK0 = "(lower(code) = lower(?2)) IS NOT 1";
const char* const NOT_RANK1 = "instr(lower(name), lower(?2)) IS NOT 1";

}  // namespace

std::vector<ProductSearch::Row> ProductSearch::_rows(const std::string& sql, const Query& q, int limit,
                                                     const std::string& a, const std::string& b, int budget,
                                                     bool* interrupted) {
  auto st = _db.prepare(sql);
  st.bind(1, "%" + q.term + "%").bind(2, q.term).bind(3, limit);
  if (!a.empty()) st.bind(4, a);
  if (!b.empty()) st.bind(5, b);
  if (q.field != "code")
    for (size_t i = 0; i < q.words.size(); ++i) st.bind(static_cast<int>(10 + i), "%" + q.words[i] + "%");
  int ticks = budget;
  if (budget > 0) sqlite3_progress_handler(_db.handle(), PROGRESS_OPS, _on_progress, &ticks);
  std::vector<Row> out;
  while (st.step()) out.push_back(Row{st.text(0), st.int64(1), st.text(2)});
  if (budget > 0) sqlite3_progress_handler(_db.handle(), 0, nullptr, nullptr);
  if (interrupted) *interrupted = st.failed() && ticks < 0;
  if (st.failed()) return {};
  return out;
}

namespace {
std::vector<Json> _payloads(const std::vector<std::string>& texts) {
  std::vector<Json> out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(cv::parse_object(t));
  return out;
}
}  // namespace

std::vector<Json> ProductSearch::plain(const std::string& term, const std::string& field, int limit) {
  Query q;
  if (limit <= 0 || !_prepare(term, field, q.term, q.words, q.field)) return {};
  const std::string sql = "SELECT name, prod_id, payload FROM products WHERE " + _where(q.field, q.words.size()) +
                          " ORDER BY " + RANK + ", name, prod_id LIMIT ?3";
  std::vector<std::string> texts;
  for (auto& r : _rows(sql, q, limit)) texts.push_back(std::move(r.payload));
  return _payloads(texts);
}

// Rows whose name starts with the term (ASCII case folded), not of rank 0, in name order.
std::vector<ProductSearch::Row> ProductSearch::_prefix_rows(const Query& q, int limit) {
  const std::string where = " AND " + std::string(NOT_RANK0) + " AND " + _where(q.field, q.words.size()) +
                            " ORDER BY name, prod_id LIMIT ?3";
  const std::string folded = cv::lower_ascii(q.term);
  int letters = 0;
  for (char c : folded)
    if (c >= 'a' && c <= 'z') ++letters;
  if (letters > 4) {
    const std::string hi = _successor(folded);
    const std::string sql = "SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix +
                            "_lname WHERE lower(name) >= ?4" + (hi.empty() ? "" : " AND lower(name) < ?5") + where;
    return _rows(sql, q, limit, folded, hi);
  }
  // Each spelling of the prefix in upper and lower case is one contiguous range of the
  // name index; the ranges are merged by name.
  std::vector<std::string> variants{""};
  for (char c : folded) {
    std::vector<std::string> next;
    for (const auto& v : variants) {
      next.push_back(v + c);
      if (c >= 'a' && c <= 'z') next.push_back(v + static_cast<char>(c - 'a' + 'A'));
    }
    variants = std::move(next);
  }
  std::vector<Row> all;
  for (const auto& v : variants) {
    const std::string hi = _successor(v);
    const std::string sql = "SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix +
                            "_name WHERE name >= ?4" + (hi.empty() ? "" : " AND name < ?5") + where;
    for (auto& r : _rows(sql, q, limit, v, hi)) all.push_back(std::move(r));
  }
  std::sort(all.begin(), all.end(), [](const Row& x, const Row& y) {
    return x.name != y.name ? x.name < y.name : x.prod_id < y.prod_id;
  });
  if (static_cast<int>(all.size()) > limit) all.resize(static_cast<size_t>(limit));
  return all;
}

std::vector<Json> ProductSearch::fast(const std::string& term, const std::string& field, int limit) {
  Query q;
  if (limit <= 0 || !_prepare(term, field, q.term, q.words, q.field)) return {};
  if (q.term.find('\0') != std::string::npos) return plain(term, field, limit);
  const std::string match = _where(q.field, q.words.size());

  // Trigram query: a superset of the matching rows, checked again by the exact condition.
  std::vector<std::string> name_parts, code_parts;
  for (const auto& w : q.words)
    for (const auto& f : _fragments(w)) name_parts.push_back(_phrase("blob", f));
  for (const auto& f : _fragments(q.term)) code_parts.push_back(_phrase("code", f));
  std::string fts;
  if (q.field == "code")
    fts = _and(code_parts);
  else if (q.field == "name")
    fts = _and(name_parts);
  else if (!name_parts.empty() && !code_parts.empty())
    fts = "(" + _and(name_parts) + ") OR (" + _and(code_parts) + ")";

  const std::string by_candidates = "SELECT name, prod_id, NULL FROM products WHERE " + match +
                                    " AND prod_id IN (SELECT rowid FROM products_fts WHERE products_fts MATCH ?4)"
                                    " ORDER BY " +
                                    RANK + ", name, prod_id LIMIT ?3";
  // The plans above read only names and ids; the payloads of the few rows returned are
  // read last.
  auto finish = [this](const std::vector<Row>& rows) {
    std::vector<std::string> texts;
    auto st = _db.prepare("SELECT payload FROM products WHERE prod_id = ?");
    for (const auto& r : rows) {
      st.reset();
      st.bind(1, r.prod_id);
      texts.push_back(st.step() ? st.text(0) : std::string());
    }
    return _payloads(texts);
  };
  if (!fts.empty()) {
    auto st = _db.prepare("SELECT count(*) FROM (SELECT 1 FROM products_fts WHERE products_fts MATCH ? LIMIT " +
                          std::to_string(_tuning.candidate_cap) + ")");
    st.bind(1, fts);
    if (!st.step()) return plain(term, field, limit);
    if (st.int64(0) < _tuning.candidate_cap) return finish(_rows(by_candidates, q, limit, fts));
  }

  // Common term: exact code first, then the name prefix, then a walk in name order.
  std::vector<Row> out = _rows("SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix +
                                   "_lcode WHERE lower(code) = lower(?2) AND " + match +
                                   " ORDER BY name, prod_id LIMIT ?3",
                               q, limit);
  if (static_cast<int>(out.size()) < limit) {
    for (auto& r : _prefix_rows(q, limit - static_cast<int>(out.size()))) out.push_back(std::move(r));
  }
  if (static_cast<int>(out.size()) < limit) {
    const std::string walk = "SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix + "_name WHERE " +
                             match + " AND " + NOT_RANK0 + " AND " + NOT_RANK1 + " ORDER BY name, prod_id LIMIT ?3";
    bool interrupted = false;
    auto rest = _rows(walk, q, limit - static_cast<int>(out.size()), {}, {}, fts.empty() ? 0 : _tuning.walk_budget_ticks,
                      &interrupted);
    if (interrupted) return finish(_rows(by_candidates, q, limit, fts));
    for (auto& r : rest) out.push_back(std::move(r));
  }
  return finish(out);
}

}  // namespace kova
