// Product search: the plain definition, the page's first rows straight from indexes, the
// walk in name order, the candidates and their reading in name order. How a plan is
// chosen is in product_search_plan.cpp.
#include "core/product_search.h"

#include <sqlite3.h>

#include <QString>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/cache_values.h"
#include "core/product_search_text.h"
#include "core/sqlite_db.h"

namespace kova {

namespace cv = cache_values;
using namespace product_search_text;

namespace {

// Prefix ranges are read per upper/lower-case spelling of the term's leading part, which
// holds at most this many letters (2^4 spellings); the rest of the term is checked.
constexpr int MAX_CASE_LETTERS = 4;
// The walk's budget is counted in ticks of this many virtual-machine steps.
constexpr int PROGRESS_OPS = 1000;
// Names starting with the term are sorted in memory below this many.
constexpr int SORTED_PREFIX_ROWS = 1000;

int _on_progress(void* ctx) {
  long& ticks = *static_cast<long*>(ctx);
  return --ticks < 0 ? 1 : 0;
}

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

// The columns of the name order table `o` a search tests, under their own names (and
// its number `seq`).
const char* const ORDER_COLUMNS =
    "o.prod_id AS prod_id, o.name AS name, o.code AS code, o.blob AS blob";

// Rows of rank 2 matching `match` among `numbered` (rows of ORDER_COLUMNS), in name
// order, up to the limit.
std::string _in_order_sql(const std::string& match, const std::string& numbered) {
  return "SELECT name, prod_id, NULL FROM (" + numbered + ") AS c WHERE " + match + " AND " +
         NOT_RANK0 + " AND " + NOT_RANK1 + " ORDER BY c.seq LIMIT ?3";
}

// The rows of the name order whose numbers `seqs` gives, as `_in_order_sql` reads them.
std::string _numbered(const std::string& seqs) {
  return std::string("SELECT o.seq AS seq, ") + ORDER_COLUMNS +
         " FROM products_order o WHERE o.seq IN (" + seqs + ")";
}

}  // namespace

ProductSearch::ProductSearch(SqliteDb& db, std::string index_prefix, Tuning tuning,
                             ProductSearchMemo* memo)
    : _db(db), _prefix(std::move(index_prefix)), _tuning(tuning), _memo(memo) {}

std::vector<ProductSearch::Row> ProductSearch::_rows(const std::string& sql, const Query& q,
                                                     int limit, const std::string& a,
                                                     const std::string& b, long budget_ops,
                                                     bool* interrupted,
                                                     const std::vector<std::string>* extra) {
  auto st = _db.prepare_kept(sql);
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
// the name index; the ranges are read one after another, in name order.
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
  const std::string hi_all = prefix_successor(folded);
  const std::string lower_range =
      "lower(name) >= ?4" + std::string(hi_all.empty() ? "" : " AND lower(name) < ?5");
  auto count = _db.prepare_kept("SELECT count(*) FROM (SELECT 1 FROM products INDEXED BY " +
                                _prefix + "_lname WHERE " + lower_range + " LIMIT " +
                                std::to_string(SORTED_PREFIX_ROWS) + ")");
  count.bind(4, folded);
  if (!hi_all.empty()) count.bind(5, hi_all);
  if (count.step() && count.int64(0) < SORTED_PREFIX_ROWS)
    return _rows("SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix +
                     "_lname WHERE " + lower_range + where,
                 q, limit, folded, hi_all);
  // The spellings are of one length in bytes, so their ranges do not overlap and follow
  // one another in the order of the spellings: read in that order, they give the rows in
  // name order, and the reading stops once the page is full.
  std::sort(variants.begin(), variants.end());
  std::vector<Row> all;
  for (const auto& v : variants) {
    const std::string hi = prefix_successor(v);
    const std::string sql = "SELECT name, prod_id, NULL FROM products INDEXED BY " + _prefix +
                            "_name WHERE name >= ?4" + (hi.empty() ? "" : " AND name < ?5") + where;
    for (auto& r : _rows(sql, q, limit - static_cast<int>(all.size()), v, hi))
      all.push_back(std::move(r));
    if (static_cast<int>(all.size()) >= limit) break;
  }
  return all;
}

std::vector<Json> ProductSearch::fast(const std::string& term, const std::string& field,
                                      int limit) {
  Query q;
  if (limit <= 0 || !_prepare(term, field, q.term, q.words, q.field)) return {};
  if (q.term.find('\0') != std::string::npos) return plain(term, field, limit);
  // A word typed twice asks nothing more of a row.
  std::vector<std::string> once;
  for (auto& w : q.words)
    if (std::find(once.begin(), once.end(), w) == once.end()) once.push_back(std::move(w));
  q.words = std::move(once);
  const std::string match = _where(q.field, q.words.size());

  // The plans read only names and ids; the payloads of the rows returned are read last.
  auto finish = [this](const std::vector<Row>& rows) {
    std::vector<std::string> texts;
    auto st = _db.prepare_kept("SELECT payload FROM products WHERE prod_id = ?");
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
  const std::string in_order = _in_order_sql(match, _numbered(plan.select));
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

// The rest of the page from trigram candidates read in name order, each checked against
// the exact condition, stopping when the page is full. Words too short for a trigram are
// only checked; when that reading runs long (such a word is rare among the candidates),
// it starts again from the rows holding the rarest short word's term range (or matching
// on the code).
std::vector<Json> ProductSearch::_in_order(
    const Query& q, int limit, const Plan& plan, std::vector<Row>& out,
    const std::function<std::vector<Json>(const std::vector<Row>&)>& finish) {
  const std::string match = _where(q.field, q.words.size());
  // The trigram index leads, in its own (name) order; each of its rows is one look-up.
  const std::string in_order =
      _in_order_sql(match, std::string("SELECT products_fts.rowid AS seq, ") + ORDER_COLUMNS +
                               " FROM products_fts CROSS JOIN products_order o ON o.seq = "
                               "products_fts.rowid WHERE products_fts MATCH ?4");
  const int wanted = limit - static_cast<int>(out.size());
  std::vector<std::string> pieces;
  bool every_short_word_has_a_piece = true;
  if (q.field != "code" && !plan.name_fts.empty())
    for (const auto& w : q.words) {
      bool has_trigram = false;
      for (const auto& f : search_fragments(w)) has_trigram |= !text_trigrams(f).empty();
      if (has_trigram) continue;
      const std::string piece = _short_piece(w);
      if (piece.empty())
        every_short_word_has_a_piece = false;
      else
        pieces.push_back(piece);
    }
  const bool may_narrow = !pieces.empty() && every_short_word_has_a_piece;
  bool ran_long = false;
  auto rows = _rows(in_order, q, wanted, plan.fts, {}, may_narrow ? _tuning.ordered_budget_ops : 0,
                    &ran_long);
  if (ran_long) {
    const std::vector<std::string> narrowing = _narrowing_ranges(pieces, wanted);
    std::vector<std::string> binds;
    auto bind = [&binds](const std::string& v) {
      binds.push_back(v);
      return "?" + std::to_string(EXTRA_BINDS + static_cast<int>(binds.size()) - 1);
    };
    // The rows of the rarest piece's range (and those whose code holds the term's trigrams)
    // are read in name order and checked, without the trigram candidates: every row is
    // checked against the exact condition anyway, and intersecting the two sets would set
    // out both whole.
    std::string seqs;
    for (const auto& piece : narrowing)
      seqs += (seqs.empty() ? "" : " INTERSECT ") + range_select("blob", piece, bind);
    if (!plan.code_fts.empty())
      seqs = "SELECT doc FROM (" + seqs +
             ") UNION SELECT rowid FROM products_fts WHERE products_fts MATCH " +
             bind(plan.code_fts);
    rows = _rows(_in_order_sql(match, _numbered(seqs)), q, wanted, {}, {}, 0, nullptr, &binds);
  }
  for (auto& r : rows) out.push_back(std::move(r));
  return finish(out);
}

}  // namespace kova
