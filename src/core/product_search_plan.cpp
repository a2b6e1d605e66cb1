// How the product search plans the rest of a page: trigram and sample counts (kept in the
// memo between searches), the trigrams it asks for, and the costs of a walk against the
// candidates.
#include <QString>
#include <algorithm>
#include <cstdint>

#include "core/cache_values.h"
#include "core/product_search.h"
#include "core/product_search_text.h"
#include "core/sqlite_db.h"

namespace kova {

namespace cv = cache_values;
using namespace product_search_text;

namespace {

// Share of the rows a word too short for a trigram is taken to match beside a longer word,
// by its length in characters (1, 2); kept low, so that a doubt falls to the candidates,
// whose cost is known.
constexpr double SHORT_WORD_SHARE[] = {0.3, 0.1};
// How many times its even-spread estimate a walk is taken to cost.
constexpr double WALK_BUNCHING = 8;
// Terms starting with a short piece that a row holding it has, on average: each is one
// entry of the piece's term range.
constexpr double TERMS_PER_PIECE = 1.5;
// A piece's share of the rows is counted on this many runs of rows spread over the table,
// each this long.
constexpr int SAMPLE_RUNS = 100;
constexpr int SAMPLE_RUN_ROWS = 5;
// Candidates read in name order per row of the page: some fail the exact condition.
constexpr double ORDERED_ROWS_READ = 4;
// Trigrams used per word (and for the code): the rarest ones narrow the candidates most
// for the fewest index entries read.
constexpr size_t RAREST_PER_WORD = 2;
// With an index in name order the candidates are read only until the page is full: more
// trigrams per word leave fewer candidates that fail the exact condition.
constexpr size_t RAREST_PER_WORD_IN_ORDER = 4;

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

}  // namespace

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
  auto st = _db.prepare_kept("SELECT count(*) FROM products_fts WHERE products_fts MATCH ?");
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
    auto ends = _db.prepare_kept(
        "SELECT (SELECT min(prod_id) FROM products), (SELECT max(prod_id) FROM products)");
    if (ends.step()) {
      lo = ends.int64(0);
      hi = ends.int64(1);
    }
  }
  // The column is one of two fixed names, never outside text.
  auto run = _db.prepare_kept(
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
    for (const auto& f : search_fragments(text))
      for (const auto& t : text_trigrams(f))
        if (std::find(all.begin(), all.end(), t) == all.end()) all.push_back(t);
    const size_t n = all.size(), k = std::min(n, RAREST_PER_WORD_IN_ORDER);
    for (size_t i = 0; i < k; ++i)
      parts.push_back(_phrase(column, all[k > 1 ? i * (n - 1) / (k - 1) : 0]));
    return n > 0;
  }
  std::vector<std::pair<std::int64_t, std::string>> found;
  for (const auto& f : search_fragments(text))
    for (const auto& t : text_trigrams(f)) found.emplace_back(_trigram_rows(column, t), t);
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

ProductSearch::Plan ProductSearch::_plan(const Query& q, int limit) {
  // In name order, trigram candidates are always read in order; only a plan with term
  // ranges weighs costs, and it is the only one that needs the trigrams' row counts.
  bool some_word_trigram = false;
  for (const auto& w : q.words)
    for (const auto& f : search_fragments(w)) some_word_trigram |= !text_trigrams(f).empty();
  bool term_trigram = false;
  for (const auto& f : search_fragments(q.term)) term_trigram |= !text_trigrams(f).empty();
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
        for (const auto& f : search_fragments(w, 1)) longest = std::max(longest, char_count(f));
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

namespace {
// Whether the trigram index keeps character `c` of a typed piece as it is (or ASCII
// lower-cased): letters and digits of ASCII, lower-case Latin letters with accents, and
// Arabic letters (which have no case). Other characters may be folded by the index in
// ways a piece could not know, so a piece holding one is not looked up.
bool kept_by_index(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (c >= 0xDF && c <= 0x17E && c != 0xF7) return QChar::isLower(c);
  return (c >= 0x620 && c <= 0x64A) || (c >= 0x660 && c <= 0x669) || (c >= 0x671 && c <= 0x6D3) ||
         (c >= 0x6F0 && c <= 0x6F9);
}
}  // namespace

// A piece of a word too short for a trigram (one or two characters the index keeps as
// they are, the longest run between wildcards), lower-cased as the trigram index folds
// it; empty when the index keeps no end markers or the word has no such piece.
std::string ProductSearch::_short_piece(const std::string& word) const {
  if (!_term_ranges) return {};
  std::string best;
  for (const auto& f : search_fragments(word, 1))
    if (char_count(f) > char_count(best)) best = f;
  if (best.empty() || char_count(best) > 2) return {};
  for (const QChar c : QString::fromStdString(best))
    if (!kept_by_index(c.unicode())) return {};
  return cv::lower_ascii(best);
}

// Which of the short pieces' term ranges (rarest first) are worth reading: the rarest
// always (unless trigrams bound the rows already), a further one only when reading its
// range costs less than the candidate rows it spares. Reading a common piece's range costs
// as much as the piece is common, while a row read in name order that lacks it costs only
// its check: the candidates stop at the page.
std::vector<std::string> ProductSearch::_ranges_worth_reading(
    const std::vector<std::pair<double, std::string>>& shares, int limit, double total,
    bool bounded, double bounded_rows) const {
  std::vector<std::string> out;
  double rows = bounded ? bounded_rows : total;
  const double page = ORDERED_ROWS_READ * limit;
  for (const auto& [share, piece] : shares) {
    if (!out.empty() || bounded) {
      double read_without = rows, read_with = rows * share;
      if (_name_order) {
        read_without = std::min(rows, page / std::max(share, 1e-6));
        read_with = std::min(read_with, page);
      }
      const double range_cost = _tuning.range_entry * share * total * TERMS_PER_PIECE;
      if (range_cost >= _tuning.candidate_row * (read_without - read_with)) continue;
    }
    rows *= share;
    out.push_back(piece);
  }
  return out;
}

// Candidates read in name order ran long before the page was full: the short words are
// rare among them. The rows are read again from the term range of the rarest short piece.
std::vector<std::string> ProductSearch::_narrowing_ranges(const std::vector<std::string>& pieces,
                                                          int limit) {
  const double total = static_cast<double>(std::max<std::int64_t>(_table_rows(), 1));
  std::vector<std::pair<double, std::string>> shares;
  for (const auto& p : pieces) shares.emplace_back(_piece_share("blob", p), p);
  std::sort(shares.begin(), shares.end());
  // The rarest range alone: each further one intersected would be read and set out whole
  // (a common piece's range holds tens of thousands of entries) to spare checks that cost
  // less.
  if (shares.size() > 1) shares.resize(1);
  return _ranges_worth_reading(shares, limit, total, false, 0);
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
    return range_select(column, piece, bind);
  };
  // Each piece's share of the rows comes from a sample of the table.
  std::vector<std::pair<double, std::string>> shares;
  if (q.field != "code")
    for (const auto& r : name_ranges) shares.emplace_back(_piece_share("blob", r), r);
  std::sort(shares.begin(), shares.end());
  const std::vector<std::string> read_ranges =
      _ranges_worth_reading(shares, limit, total, !name_parts.empty(), parts.name_rows);
  std::string name_sel, code_sel;
  // A term of one short word in both columns: its range is read once for both (a reading
  // of one column passes over the entries of both anyway).
  const bool one_range = q.field == "both" && name_covered && name_parts.empty() &&
                         code_parts.empty() && name_ranges.size() == 1 && read_ranges.size() == 1 &&
                         read_ranges[0] == code_range;
  if (!one_range && q.field != "code" && (name_covered || name_ranges.empty())) {
    if (!name_parts.empty()) name_sel = fts(name_parts);
    for (const auto& r : read_ranges)
      name_sel += (name_sel.empty() ? "" : " INTERSECT ") + range("blob", r);
  }
  if (!one_range && q.field != "name") {
    if (!code_parts.empty())
      code_sel = fts(code_parts);
    else if (!code_range.empty())
      code_sel = range("code", code_range);
  }
  if (one_range)
    plan.select = range(nullptr, code_range);
  else if (q.field == "code")
    plan.select = code_sel;
  else if (q.field == "name")
    plan.select = name_sel;
  else if (!name_sel.empty() && !code_sel.empty())
    plan.select = name_sel + " UNION " + code_sel;
  if (plan.select.empty()) plan.binds.clear();
  // A row holds on average a few terms starting with a piece, each one entry of the range
  // read.
  double matches = q.field == "code" ? 0 : total, name_rows = total, entries = 0;
  if (q.field != "code") {
    for (const auto& [share, piece] : shares) {
      matches *= share;
      if (std::find(read_ranges.begin(), read_ranges.end(), piece) == read_ranges.end()) continue;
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

}  // namespace kova
