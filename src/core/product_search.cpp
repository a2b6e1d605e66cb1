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

// Share of the rows a word too short for a trigram is taken to match beside a longer word,
// by its length in characters (1, 2); kept low, so that a doubt falls to the candidates,
// whose cost is known.
constexpr double SHORT_WORD_SHARE[] = {0.3, 0.1};
// Prefix ranges are read per upper/lower-case spelling of the term's leading part, which
// holds at most this many letters (2^4 spellings); the rest of the term is checked.
constexpr int MAX_CASE_LETTERS = 4;
// The walk's budget is counted in ticks of this many virtual-machine steps.
constexpr int PROGRESS_OPS = 1000;
// How many times its even-spread estimate a walk is taken to cost.
constexpr double WALK_BUNCHING = 8;
// Names starting with the term are sorted in memory below this many.
constexpr int SORTED_PREFIX_ROWS = 1000;
// Terms starting with a short piece that a row holding it has, on average: each is one
// entry of the piece's term range.
constexpr double TERMS_PER_PIECE = 1.5;
// A piece's share of the rows is counted on this many runs of rows spread over the table,
// each this long.
constexpr int SAMPLE_RUNS = 100;
constexpr int SAMPLE_RUN_ROWS = 5;
// Candidates read in name order per row of the page: some fail the exact condition.
constexpr double ORDERED_ROWS_READ = 4;
// First parameter number of a plan's own values.
constexpr int EXTRA_BINDS = 40;
// Trigrams used per word (and for the code): the rarest ones narrow the candidates most
// for the fewest index entries read.
constexpr size_t RAREST_PER_WORD = 2;
// With an index in name order the candidates are read only until the page is full: more
// trigrams per word leave fewer candidates that fail the exact condition.
constexpr size_t RAREST_PER_WORD_IN_ORDER = 4;

int _char_count(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Runs of the text between LIKE wildcards of at least `shortest` characters (by default
// long enough for the trigram index).
std::vector<std::string> _fragments(const std::string& s, int shortest = 3) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty() && _char_count(cur) >= shortest) out.push_back(cur);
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

int _on_progress(void* ctx) {
  long& ticks = *static_cast<long*>(ctx);
  return --ticks < 0 ? 1 : 0;
}

// Every run of three characters of `s`.
std::vector<std::string> _trigrams(const std::string& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(s.size());
  std::vector<std::string> out;
  for (size_t i = 0; i + 3 < starts.size(); ++i)
    out.push_back(s.substr(starts[i], starts[i + 3] - starts[i]));
  return out;
}

std::string _quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::string _phrase(const std::string& column, const std::string& text) {
  return column + " : " + _quoted(text);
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

ProductSearch::ProductSearch(SqliteDb& db, std::string index_prefix, Tuning tuning,
                             ProductSearchMemo* memo)
    : _db(db), _prefix(std::move(index_prefix)), _tuning(tuning), _memo(memo) {}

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
    "CASE WHEN lower(code) = lower(?2) THEN 0 WHEN instr(lower(name), lower(?2)) = 1 THEN 1 ELSE 2 "
    "END";
const char* const NOT_RANK0 = "(lower(code) = lower(?2)) IS NOT 1";
const char* const NOT_RANK1 = "instr(lower(name), lower(?2)) IS NOT 1";

}  // namespace

std::vector<ProductSearch::Row> ProductSearch::_rows(const std::string& sql, const Query& q,
                                                     int limit, const std::string& a,
                                                     const std::string& b, long budget_ops,
                                                     bool* interrupted,
                                                     const std::vector<std::string>* extra) {
  auto st = _db.prepare(sql);
  st.bind(1, "%" + q.term + "%").bind(2, q.term).bind(3, limit);
  if (!a.empty()) st.bind(4, a);
  if (!b.empty()) st.bind(5, b);
  if (extra)
    for (size_t i = 0; i < extra->size(); ++i)
      st.bind(static_cast<int>(EXTRA_BINDS + i), (*extra)[i]);
  if (q.field != "code")
    for (size_t i = 0; i < q.words.size(); ++i)
      st.bind(static_cast<int>(10 + i), "%" + q.words[i] + "%");
  long ticks = budget_ops / PROGRESS_OPS;
  if (budget_ops > 0) sqlite3_progress_handler(_db.handle(), PROGRESS_OPS, _on_progress, &ticks);
  std::vector<Row> out;
  while (st.step()) out.push_back(Row{st.text(0), st.int64(1), st.text(2)});
  if (budget_ops > 0) sqlite3_progress_handler(_db.handle(), 0, nullptr, nullptr);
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

std::vector<Json> ProductSearch::plain(const std::string& term, const std::string& field,
                                       int limit) {
  Query q;
  if (limit <= 0 || !_prepare(term, field, q.term, q.words, q.field)) return {};
  const std::string sql = "SELECT name, prod_id, payload FROM products WHERE " +
                          _where(q.field, q.words.size()) + " ORDER BY " + RANK +
                          ", name, prod_id LIMIT ?3";
  std::vector<std::string> texts;
  for (auto& r : _rows(sql, q, limit)) texts.push_back(std::move(r.payload));
  return _payloads(texts);
}

// Rows whose name starts with the term (ASCII case folded), not of rank 0, in name order.
// Each upper/lower-case spelling of the term's leading part is one contiguous range of
// the name index; the ranges are read in name order and merged.
std::vector<ProductSearch::Row> ProductSearch::_prefix_rows(const Query& q, int limit) {
  const std::string folded = cv::lower_ascii(q.term);
  size_t cut = 0;
  int letters = 0;
  for (; cut < folded.size(); ++cut) {
    if (folded[cut] < 'a' || folded[cut] > 'z') continue;
    if (letters == MAX_CASE_LETTERS) break;
    ++letters;
  }
  std::vector<std::string> variants{""};
  for (char c : folded.substr(0, cut)) {
    std::vector<std::string> next;
    for (const auto& v : variants) {
      next.push_back(v + c);
      if (c >= 'a' && c <= 'z') next.push_back(v + static_cast<char>(c - 'a' + 'A'));
    }
    variants = std::move(next);
  }
  const std::string where = " AND NOT " + std::string(NOT_RANK1) + " AND " + NOT_RANK0 + " AND " +
                            _where(q.field, q.words.size()) + " ORDER BY name, prod_id LIMIT ?3";
  // Few names start with the whole term: read them through the lower-cased name index and
  // sort them. Many: the ranges below stop at `limit`.
  const std::string hi_all = _successor(folded);
  const std::string lower_range =
      "lower(name) >= ?4" + std::string(hi_all.empty() ? "" : " AND lower(name) < ?5");
  auto count = _db.prepare("SELECT count(*) FROM (SELECT 1 FROM products INDEXED BY " + _prefix +
                           "_lname WHERE " + lower_range + " LIMIT " +
                           std::to_string(SORTED_PREFIX_ROWS) + ")");
  count.bind(4, folded);
  if (!hi_all.empty()) count.bind(5, hi_all);
  if (count.step() && count.int64(0) < SORTED_PREFIX_ROWS)
    return _rows("SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix +
                     "_lname WHERE " + lower_range + where,
                 q, limit, folded, hi_all);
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

std::int64_t ProductSearch::_table_rows() {
  if (_memo) {
    const std::int64_t known = _memo->_table_rows();
    if (known >= 0) return known;
  }
  const std::int64_t rows = _db.scalar_int("SELECT count(*) FROM products").value_or(0);
  if (_memo) _memo->_set_table_rows(rows);
  return rows;
}

// Rows of the live table holding `trigram` in `column`.
std::int64_t ProductSearch::_trigram_rows(const std::string& column, const std::string& trigram) {
  const std::string key = column + '\t' + trigram;
  std::int64_t known = 0;
  if (_memo && _memo->_find(key, known)) return known;
  auto st = _db.prepare("SELECT count(*) FROM products_fts WHERE products_fts MATCH ?");
  st.bind(1, _phrase(column, trigram));
  if (!st.step()) return _table_rows();
  const std::int64_t rows = st.int64(0);
  if (_memo) _memo->_remember(key, rows);
  return rows;
}

// Share of the rows whose `column` is LIKE %piece% (a word too short for a trigram, or a
// piece of one), counted on runs of rows spread over the id range; never quite zero. A
// doubt falls to the candidates, whose cost is then known.
double ProductSearch::_piece_share(const std::string& column, const std::string& piece) {
  const std::string key = "share\t" + column + '\t' + piece;
  std::int64_t known = 0;
  if (_memo && _memo->_find(key, known)) return static_cast<double>(known) / 1e6;
  std::int64_t lo = 0, hi = 0;
  {
    auto ends = _db.prepare(
        "SELECT (SELECT min(prod_id) FROM products), (SELECT max(prod_id) FROM products)");
    if (ends.step()) {
      lo = ends.int64(0);
      hi = ends.int64(1);
    }
  }
  // The column is one of two fixed names, never outside text.
  auto run = _db.prepare(
      "SELECT count(*), coalesce(sum(" + column + " LIKE ?1), 0) FROM (SELECT " + column +
      " FROM products NOT INDEXED WHERE prod_id >= ?2 ORDER BY prod_id LIMIT ?3)");
  double seen = 0, holding = 0;
  for (int i = 0; i < SAMPLE_RUNS; ++i) {
    run.reset();
    run.bind(1, "%" + piece + "%")
        .bind(2, lo + (hi - lo) / SAMPLE_RUNS * i)
        .bind(3, SAMPLE_RUN_ROWS);
    if (!run.step()) break;
    seen += static_cast<double>(run.int64(0));
    holding += static_cast<double>(run.int64(1));
  }
  const double share = std::clamp((holding + 0.5) / std::max(1.0, seen + 0.5), 1e-6, 1.0);
  if (_memo) _memo->_remember(key, static_cast<std::int64_t>(share * 1e6));
  return share;
}

// Adds match expressions for the rarest trigrams of `text` in `column`, the index entries
// they read (a trigram's list holds its rows of both columns) and the rows they leave (an
// estimate: the rarest trigram's count); nothing when the text has no trigram.
bool ProductSearch::_add_rarest(const std::string& text, const std::string& column,
                                std::vector<std::string>& parts, std::int64_t& entries,
                                std::int64_t& rows) {
  if (!_count_trigrams) {
    // Read in name order, the candidates stop at the page: trigrams spread over the text
    // (every one, up to a few) narrow them best, and counting rows would cost more.
    std::vector<std::string> all;
    for (const auto& f : _fragments(text))
      for (const auto& t : _trigrams(f))
        if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(t);
    const size_t n = all.size(), k = std::min(n, RAREST_PER_WORD_IN_ORDER);
    for (size_t i = 0; i < k; ++i)
      parts.push_back(_phrase(column, all[k > 1 ? i * (n - 1) / (k - 1) : 0]));
    return n > 0;
  }
  std::vector<std::pair<std::int64_t, std::string>> found;
  for (const auto& f : _fragments(text))
    for (const auto& t : _trigrams(f)) found.emplace_back(_trigram_rows(column, t), t);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  const size_t used = _name_order ? RAREST_PER_WORD_IN_ORDER : RAREST_PER_WORD;
  for (size_t i = 0; i < found.size() && i < used; ++i) {
    parts.push_back(_phrase(column, found[i].second));
    entries += _trigram_rows("blob", found[i].second) + _trigram_rows("code", found[i].second);
  }
  if (!found.empty()) rows = std::min(rows, found.front().first);
  return !found.empty();
}

// A term range's rows: those holding a term of `column` that starts with `piece`. `bind`
// gives the parameter name of a value.
template <class Bind>
std::string ProductSearch::_range_select(const char* column, const std::string& piece, Bind bind) {
  const std::string hi = _successor(piece);
  return std::string("SELECT doc FROM temp.products_fts_terms WHERE col = '") + column +
         "' AND term >= " + bind(piece) + " AND term < " + bind(hi);
}

std::vector<Json> ProductSearch::fast(const std::string& term, const std::string& field,
                                      int limit) {
  Query q;
  if (limit <= 0 || !_prepare(term, field, q.term, q.words, q.field)) return {};
  if (q.term.find('\0') != std::string::npos) return plain(term, field, limit);
  const std::string match = _where(q.field, q.words.size());

  // The plans read only names and ids; the payloads of the rows returned are read last.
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

  // The exact code, then names starting with the term: both come straight from indexes
  // and often fill the page on their own.
  std::vector<Row> out = _rows("SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix +
                                   "_lcode WHERE lower(code) = lower(?2) AND " + match +
                                   " ORDER BY name, prod_id LIMIT ?3",
                               q, limit);
  if (static_cast<int>(out.size()) < limit)
    for (auto& r : _prefix_rows(q, limit - static_cast<int>(out.size())))
      out.push_back(std::move(r));
  if (static_cast<int>(out.size()) >= limit) return finish(out);

  // The rest comes either from candidates, the rows holding the rarest trigrams of every
  // word (or of the whole term, for the code) checked again by the exact condition, or
  // from a walk in name order that stops at `limit`. Words are taken as independent to
  // estimate how many rows the candidates are and how many rows match.
  const Plan plan = _plan(q, limit);
  const bool has_candidates = !plan.fts.empty() || !plan.select.empty();
  // The candidates' numbers are product ids, or name order numbers to be turned into ids.
  const std::string matched_ids = plan.select.empty()
                                      ? "SELECT rowid FROM products_fts WHERE products_fts MATCH ?4"
                                      : plan.select;
  const std::string candidate_ids =
      _name_order ? "SELECT prod_id FROM products_order WHERE seq IN (" + matched_ids + ")"
                  : matched_ids;
  const std::string by_candidates = "SELECT name, prod_id, NULL FROM products WHERE " + match +
                                    " AND prod_id IN (" + candidate_ids + ") ORDER BY " + RANK +
                                    ", name, prod_id LIMIT ?3";
  // With an index in name order the candidates of term ranges are read in the order of
  // the rest of the page, so the first ones that pass the exact condition are the page.
  // (Trigram candidates alone are read in order by `_in_order`.)
  const std::string numbered =
      "SELECT o.seq AS seq, o.prod_id AS pid FROM products_order o WHERE o.seq IN (" + plan.select +
      ")";
  const std::string in_order = "SELECT name, prod_id, NULL FROM (" + numbered +
                               ") AS c JOIN products ON products.prod_id = c.pid WHERE " + match +
                               " AND " + NOT_RANK0 + " AND " + NOT_RANK1 +
                               " ORDER BY c.seq LIMIT ?3";
  auto candidates = [&] {
    if (!_name_order)
      return finish(_rows(by_candidates, q, limit, plan.fts, {}, 0, nullptr, &plan.binds));
    for (auto& r : _rows(in_order, q, limit - static_cast<int>(out.size()), plan.fts, {}, 0,
                         nullptr, &plan.binds))
      out.push_back(std::move(r));
    return finish(out);
  };
  if (_name_order && !plan.fts.empty() && plan.select.empty())
    return _in_order(q, limit, plan, out, finish);
  if (has_candidates && plan.candidates_cost <= plan.walk_cost) return candidates();

  const std::string walk = "SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix +
                           "_name WHERE " + match + " AND " + NOT_RANK0 + " AND " + NOT_RANK1 +
                           " ORDER BY name, prod_id LIMIT ?3";
  // A walk that runs far past its estimate (the rows it looks for bunch up further on in
  // name order) and costs what the candidates would gives way to them after all: the
  // search then costs at most twice the cheaper of the two.
  const double budget_rows =
      std::max(2 * plan.walk_rows + 2000,
               plan.ranges && _tuning.walk_row > 0 ? plan.candidates_cost / _tuning.walk_row : 0.0);
  const long budget =
      !has_candidates ? 0
                      : PROGRESS_OPS * static_cast<long>(std::clamp(
                                           budget_rows / _tuning.walk_rows_per_progress, 1.0, 1e9));
  bool interrupted = false;
  auto rest = _rows(walk, q, limit - static_cast<int>(out.size()), {}, {}, budget, &interrupted);
  // Many candidate rows (a common word) whose ids are cheap to read: walking the names
  // again, but only among the candidates, read once as a set, skips the long runs of
  // other rows without reading a row. Given half of what reading the candidate rows is
  // reckoned to cost, it gives way to them in turn. When reading the set is most of the
  // candidates' cost, they go first.
  if (interrupted && (_name_order || plan.rows_cost * 2 < plan.candidates_cost))
    return candidates();
  if (interrupted) {
    const std::string among_candidates = "SELECT name, prod_id, NULL FROM products INDEXED BY " +
                                         _prefix + "_name WHERE prod_id IN (" + candidate_ids +
                                         ") AND " + match + " AND " + NOT_RANK0 + " AND " +
                                         NOT_RANK1 + " ORDER BY name, prod_id LIMIT ?3";
    const double among_rows = _tuning.walk_row > 0 ? plan.rows_cost / 2 / _tuning.walk_row : 1e12;
    const long among_budget =
        PROGRESS_OPS *
        static_cast<long>(std::clamp(among_rows / _tuning.walk_rows_per_progress, 1.0, 1e6));
    bool gave_way = false;
    rest = _rows(among_candidates, q, limit - static_cast<int>(out.size()), plan.fts, {},
                 among_budget, &gave_way, &plan.binds);
    if (gave_way) return candidates();
  }
  for (auto& r : rest) out.push_back(std::move(r));
  return finish(out);
}

ProductSearch::Plan ProductSearch::_plan(const Query& q, int limit) {
  // In name order, trigram candidates are always read in order; only a plan with term
  // ranges weighs costs, and it is the only one that needs the trigrams' row counts.
  bool some_word_trigram = false;
  for (const auto& w : q.words)
    for (const auto& f : _fragments(w)) some_word_trigram |= !_trigrams(f).empty();
  bool term_trigram = false;
  for (const auto& f : _fragments(q.term)) term_trigram |= !_trigrams(f).empty();
  _count_trigrams = !_name_order || (q.field != "code" && !some_word_trigram) ||
                    (q.field != "name" && !term_trigram);
  const double total = static_cast<double>(std::max<std::int64_t>(_table_rows(), 1));
  std::vector<std::string> name_parts, code_parts, name_ranges;
  bool name_ranges_cover = true;  // every word without a trigram has a term range
  std::int64_t entries = 0;
  double name_candidates = total, name_matches = total;
  if (q.field != "code")
    for (const auto& w : q.words) {
      std::int64_t word_rows = static_cast<std::int64_t>(total);
      if (_add_rarest(w, "blob", name_parts, entries, word_rows)) {
        name_candidates *= static_cast<double>(word_rows) / total;
        name_matches *= static_cast<double>(word_rows) / total;
      } else {
        const std::string piece = _short_piece(w);
        if (!piece.empty())
          name_ranges.push_back(piece);
        else
          name_ranges_cover = false;
        int longest = 0;
        for (const auto& f : _fragments(w, 1)) longest = std::max(longest, _char_count(f));
        if (longest >= 1) name_matches *= SHORT_WORD_SHARE[std::min(longest, 2) - 1];
      }
    }
  std::int64_t code_rows = static_cast<std::int64_t>(total);
  std::string code_range;
  if (q.field != "name" && !_add_rarest(q.term, "code", code_parts, entries, code_rows))
    code_range = _short_piece(q.term);
  // Term ranges only where no trigram bounds the candidates: a short word beside a longer
  // one is cheaper checked on the longer one's rows than read as a range.
  if ((name_parts.empty() && !name_ranges.empty()) || !code_range.empty())
    return _plan_with_ranges(
        q, limit, total, name_parts, name_ranges_cover ? name_ranges : std::vector<std::string>{},
        code_parts, code_range, name_ranges_cover && !name_ranges.empty(),
        {name_candidates, static_cast<double>(code_rows), static_cast<double>(entries)});

  Plan plan;
  double candidates = total, matches = total;
  if (q.field == "code") {
    plan.fts = _and(code_parts);
    candidates = matches = static_cast<double>(code_rows);
  } else if (q.field == "name") {
    plan.fts = _and(name_parts);
    plan.name_fts = plan.fts;
    candidates = name_candidates;
    matches = name_matches;
  } else if (!name_parts.empty() && !code_parts.empty()) {
    plan.fts = "(" + _and(name_parts) + ") OR (" + _and(code_parts) + ")";
    plan.name_fts = _and(name_parts);
    plan.code_fts = _and(code_parts);
    candidates = std::min(total, name_candidates + static_cast<double>(code_rows));
    matches = std::min(total, name_matches + static_cast<double>(code_rows));
  } else if (q.field != "code") {
    matches = name_matches;
  }
  plan.candidates_cost =
      _tuning.index_entry * static_cast<double>(entries) + _tuning.candidate_row * candidates;
  plan.rows_cost = _tuning.candidate_row * candidates;
  // Spread evenly, the matching rows would take `limit` of every `matches` rows walked;
  // they bunch up by name (a brand's products sit together), so the walk is taken at a
  // multiple of that.
  plan.walk_rows = std::min(total, limit * total / std::max(1.0, matches));
  plan.walk_cost = _tuning.walk_row * std::min(total, plan.walk_rows * WALK_BUNCHING);
  return plan;
}

// A piece of a word too short for a trigram (one or two ASCII letters or digits, the
// longest run between wildcards), lower-cased as the trigram index folds it; empty when
// the index keeps no end markers or the word has no such piece.
std::string ProductSearch::_short_piece(const std::string& word) const {
  if (!_term_ranges) return {};
  std::string best;
  for (const auto& f : _fragments(word, 1))
    if (f.size() > best.size()) best = f;
  if (best.empty() || best.size() > 2) return {};
  for (char c : best)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
  return cv::lower_ascii(best);
}

// Candidates for a term with words too short for a trigram. The index's terms are every
// run of three characters, and each column ends in two markers, so every character of the
// text starts some term: a row holds a short piece exactly when one of its terms starts
// with it. The rows are the term-range lists intersected with the rarest trigrams' rows
// (and joined with the code's). Their number is not known up front, so a walk goes first
// when it can, with a budget, unless trigrams bound the candidates.
ProductSearch::Plan ProductSearch::_plan_with_ranges(const Query& q, int limit, double total,
                                                     const std::vector<std::string>& name_parts,
                                                     const std::vector<std::string>& name_ranges,
                                                     const std::vector<std::string>& code_parts,
                                                     const std::string& code_range,
                                                     bool name_covered, const PartCounts& parts) {
  Plan plan;
  plan.ranges = true;
  auto bind = [&plan](const std::string& v) {
    plan.binds.push_back(v);
    return "?" + std::to_string(EXTRA_BINDS + static_cast<int>(plan.binds.size()) - 1);
  };
  auto fts = [&](const std::vector<std::string>& parts) {
    return "SELECT rowid FROM products_fts WHERE products_fts MATCH " + bind(_and(parts));
  };
  auto range = [&](const char* column, const std::string& piece) {
    return _range_select(column, piece, bind);
  };
  std::string name_sel, code_sel;
  if (q.field != "code" && (name_covered || name_ranges.empty())) {
    if (!name_parts.empty()) name_sel = fts(name_parts);
    for (const auto& r : name_ranges)
      name_sel += (name_sel.empty() ? "" : " INTERSECT ") + range("blob", r);
  }
  if (q.field != "name") {
    if (!code_parts.empty())
      code_sel = fts(code_parts);
    else if (!code_range.empty())
      code_sel = range("code", code_range);
  }
  if (q.field == "code")
    plan.select = code_sel;
  else if (q.field == "name")
    plan.select = name_sel;
  else if (!name_sel.empty() && !code_sel.empty())
    plan.select = name_sel + " UNION " + code_sel;
  if (plan.select.empty()) plan.binds.clear();
  // Each piece's share of the rows comes from a sample of the table; a row holds on average
  // a few terms starting with a piece, each one entry of the range read.
  double matches = q.field == "code" ? 0 : total, name_rows = total, entries = 0;
  if (q.field != "code") {
    for (const auto& r : name_ranges) {
      const double share = _piece_share("blob", r);
      matches *= share;
      name_rows = std::min(name_rows, share * total);
      entries += share * total * TERMS_PER_PIECE;
    }
    if (!name_parts.empty()) name_rows = std::min(name_rows, parts.name_rows);
    if (name_ranges.empty() && name_parts.empty())
      for (const auto& w : q.words) matches *= _piece_share("blob", w);
  }
  double code_rows = 0;
  if (q.field != "name") {
    if (!code_range.empty()) {
      const double share = _piece_share("code", code_range);
      code_rows = share * total;
      entries += code_rows * TERMS_PER_PIECE;
    } else {
      code_rows = parts.code_rows;
    }
    matches = std::min(total, matches + code_rows);
  }
  const double rows = q.field == "code"   ? code_rows
                      : q.field == "name" ? name_rows
                                          : std::min(total, name_rows + code_rows);
  plan.walk_rows = std::min(total, limit * total / std::max(1.0, matches));
  plan.walk_cost = _tuning.walk_row * std::min(total, plan.walk_rows * WALK_BUNCHING);
  // In name order only the candidates up to the page's last row are read.
  plan.rows_cost =
      _tuning.candidate_row * (_name_order ? std::min(rows, ORDERED_ROWS_READ * limit) : rows);
  plan.candidates_cost =
      plan.select.empty()
          ? 0
          : _tuning.range_entry * entries + _tuning.index_entry * parts.entries + plan.rows_cost;
  return plan;
}

// The rest of the page from trigram candidates read in name order, each checked against
// the exact condition, stopping when the page is full. Words too short for a trigram are
// only checked; when that reading runs long (such a word is rare among the candidates),
// it starts again, passing on only candidates that hold the short words' term ranges (or
// that match on the code) before their rows are read.
std::vector<Json> ProductSearch::_in_order(
    const Query& q, int limit, const Plan& plan, std::vector<Row>& out,
    const std::function<std::vector<Json>(const std::vector<Row>&)>& finish) {
  const std::string match = _where(q.field, q.words.size());
  auto in_order = [&](const std::string& narrowed) {
    return "SELECT name, prod_id, NULL FROM (SELECT products_fts.rowid AS seq, o.prod_id AS pid "
           "FROM products_fts JOIN products_order o ON o.seq = products_fts.rowid WHERE "
           "products_fts MATCH ?4" +
           narrowed + ") AS c JOIN products ON products.prod_id = c.pid WHERE " + match + " AND " +
           NOT_RANK0 + " AND " + NOT_RANK1 + " ORDER BY c.seq LIMIT ?3";
  };
  const int wanted = limit - static_cast<int>(out.size());
  std::vector<std::string> pieces;
  bool every_short_word_has_a_piece = true;
  if (q.field != "code" && !plan.name_fts.empty())
    for (const auto& w : q.words) {
      bool has_trigram = false;
      for (const auto& f : _fragments(w)) has_trigram |= !_trigrams(f).empty();
      if (has_trigram) continue;
      const std::string piece = _short_piece(w);
      if (piece.empty())
        every_short_word_has_a_piece = false;
      else
        pieces.push_back(piece);
    }
  const bool may_narrow = !pieces.empty() && every_short_word_has_a_piece;
  bool ran_long = false;
  auto rows = _rows(in_order(""), q, wanted, plan.fts, {},
                    may_narrow ? _tuning.ordered_budget_ops : 0, &ran_long);
  if (ran_long) {
    std::vector<std::string> binds;
    auto bind = [&binds](const std::string& v) {
      binds.push_back(v);
      return "?" + std::to_string(EXTRA_BINDS + static_cast<int>(binds.size()) - 1);
    };
    std::string held;
    for (const auto& piece : pieces)
      held += (held.empty() ? "" : " INTERSECT ") + _range_select("blob", piece, bind);
    std::string narrowed = " AND (products_fts.rowid IN (" + held + ")";
    if (!plan.code_fts.empty())
      narrowed +=
          " OR products_fts.rowid IN (SELECT rowid FROM products_fts WHERE products_fts "
          "MATCH " +
          bind(plan.code_fts) + ")";
    rows = _rows(in_order(narrowed + ")"), q, wanted, plan.fts, {}, 0, nullptr, &binds);
  }
  for (auto& r : rows) out.push_back(std::move(r));
  return finish(out);
}

}  // namespace kova
