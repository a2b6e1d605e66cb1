#pragma once
// Product search over the cache's product table, in two forms that give the same rows in
// the same order: `plain` is the definition (one LIKE query over every row); `fast` gets
// there through the rare trigrams of the term, indexed prefix ranges and a walk in name
// order.
//
// Definition: every word of the trimmed term (lower-cased) must be in `blob` (LIKE
// %word%), or the code must contain the whole term (LIKE %term%), depending on the
// field ("code", "name", anything else both). "%" and "_" typed by the operator act as
// wildcards. Rank 0: code equals the term (ASCII case folded); 1: the name starts with
// the term (ASCII case folded); 2: the rest. Order: rank, name (bytes), prod_id.
// Not thread-safe: the caller holds the cache's lock.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rules/json.h"

namespace kova {

class SqliteDb;

// What each step of the two plans costs, in microseconds, measured on a large catalogue.
// The fast path either reads the rows holding the term's rarest trigrams and checks each
// of them, or walks the names in order until it has `limit` rows; it takes the plan
// these costs say is cheaper. Tests set extreme costs to force one plan.
struct ProductSearchTuning {
  double walk_row = 0.17;               // one name of the walk checked against the term
  double index_entry = 0.05;            // one entry of a trigram's row list read
  double candidate_row = 1.0;           // one candidate row read, checked and sorted
  double walk_rows_per_progress = 100;  // names a walk checks per 1000 virtual-machine steps
  double range_entry = 0.2;             // one entry of a short piece's term range read
  // Virtual-machine steps a read of candidates in name order may take before a term's
  // short words narrow them through their term ranges (a thousand candidates or so).
  long ordered_budget_ops = 30000;
};

// Row counts of the live product table and of its trigrams, kept between searches. The
// owner clears it whenever the product table is replaced. Thread-safe: searches on several
// readers share it.
class ProductSearchMemo {
 public:
  void clear() {
    std::lock_guard<std::mutex> g(_lock);
    _trigram_rows.clear();
    _rows = -1;
  }
  // The product table was replaced by one of `rows` rows: counts learnt from a table of
  // about that size still guide the plans well (they never change the results).
  void replaced(std::int64_t rows) {
    std::lock_guard<std::mutex> g(_lock);
    if (_rows < 0 || rows < _rows * 3 / 4 || rows > _rows * 5 / 4) _trigram_rows.clear();
    _rows = rows;
  }

 private:
  friend class ProductSearch;
  bool _find(const std::string& key, std::int64_t& rows) {
    std::lock_guard<std::mutex> g(_lock);
    auto it = _trigram_rows.find(key);
    if (it == _trigram_rows.end()) return false;
    rows = it->second;
    return true;
  }
  void _remember(const std::string& key, std::int64_t rows) {
    std::lock_guard<std::mutex> g(_lock);
    _trigram_rows[key] = rows;
  }
  std::int64_t _table_rows() {
    std::lock_guard<std::mutex> g(_lock);
    return _rows;
  }
  void _set_table_rows(std::int64_t rows) {
    std::lock_guard<std::mutex> g(_lock);
    _rows = rows;
  }

  std::mutex _lock;
  // Keyed by column name, a tab, then the trigram.
  std::unordered_map<std::string, std::int64_t> _trigram_rows;
  std::int64_t _rows = -1;
};

class ProductSearch {
 public:
  using Tuning = ProductSearchTuning;
  // `index_prefix`: name prefix of the product table's indexes. `memo` may be null.
  ProductSearch(SqliteDb& db, std::string index_prefix, Tuning tuning = {},
                ProductSearchMemo* memo = nullptr);

  // The trigram index ends every column with two markers and the connection has the
  // term list `temp.products_fts_terms`: words of one or two characters are found through
  // term ranges as well.
  ProductSearch& with_term_ranges(bool on) {
    _term_ranges = on;
    return *this;
  }

  // The trigram index numbers its rows in name order (`products_order` gives each number
  // its product id and the columns a search tests).
  ProductSearch& with_name_order(bool on) {
    _name_order = on;
    return *this;
  }

  std::vector<Json> plain(const std::string& term, const std::string& field, int limit);
  std::vector<Json> fast(const std::string& term, const std::string& field, int limit);

 private:
  struct Query;
  struct Row;
  std::vector<Row> _rows(const std::string& sql, const Query& q, int limit,
                         const std::string& a = {}, const std::string& b = {}, long budget_ops = 0,
                         bool* interrupted = nullptr,
                         const std::vector<std::string>* extra = nullptr);
  std::vector<Row> _prefix_rows(const Query& q, int limit);
  struct Plan {
    std::string fts;                 // the candidates' match expression; empty when there are none
    double candidates_cost = 0;      // microseconds
    double walk_rows = 0;            // rows a walk reads if the matches are spread evenly
    double walk_cost = 0;            // microseconds
    std::string select;              // the candidates as a compound select, in place of `fts`
    std::vector<std::string> binds;  // the select's values
    double rows_cost = 0;            // microseconds of `candidates_cost` spent reading rows
    bool ranges = false;             // the candidates include term ranges of short pieces
    std::string name_fts, code_fts;  // the two sides of `fts`, when it has both or names only
  };
  Plan _plan(const Query& q, int limit);
  // What the trigrams of the term's longer words and of the code give, for a plan with ranges.
  struct PartCounts {
    double name_rows = 0;  // rows holding the rarest trigrams of every longer word
    double code_rows = 0;  // rows holding the code's rarest trigrams
    double entries = 0;    // index entries those trigrams read
  };
  Plan _plan_with_ranges(const Query& q, int limit, double total,
                         const std::vector<std::string>& name_parts,
                         const std::vector<std::string>& name_ranges,
                         const std::vector<std::string>& code_parts, const std::string& code_range,
                         bool name_covered, const PartCounts& parts);
  double _piece_share(const std::string& column, const std::string& piece);
  std::vector<std::string> _ranges_worth_reading(
      const std::vector<std::pair<double, std::string>>& shares, int limit, double total,
      bool bounded, double bounded_rows) const;
  std::vector<std::string> _narrowing_ranges(const std::vector<std::string>& pieces, int limit);
  std::vector<Json> _in_order(
      const Query& q, int limit, const Plan& plan, std::vector<Row>& out,
      const std::function<std::vector<Json>(const std::vector<Row>&)>& finish);
  std::string _short_piece(const std::string& word) const;
  std::int64_t _table_rows();
  std::int64_t _trigram_rows(const std::string& column, const std::string& trigram);
  bool _add_rarest(const std::string& text, const std::string& column,
                   std::vector<std::string>& parts, std::int64_t& entries, std::int64_t& rows);

  SqliteDb& _db;
  std::string _prefix;
  Tuning _tuning;
  ProductSearchMemo* _memo;
  bool _term_ranges = false;
  bool _name_order = false;
  bool _count_trigrams = true;  // the plan weighs costs, so candidates are chosen by count
};

}  // namespace kova
