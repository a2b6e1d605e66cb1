#pragma once
// Product search over the cache's product table, in two forms that give the same rows in
// the same order: `plain` is the definition (one LIKE query over every row); `fast` gets
// there through a trigram index, indexed prefix ranges and a walk in name order.
//
// Definition: every word of the trimmed term (lower-cased) must be in `blob` (LIKE
// %word%), or the code must contain the whole term (LIKE %term%), depending on the
// field ("code", "name", anything else both). "%" and "_" typed by the operator act as
// wildcards. Rank 0: code equals the term (ASCII case folded); 1: the name starts with
// the term (ASCII case folded); 2: the rest. Order: rank, name (bytes), prod_id.
// Not thread-safe: the caller holds the cache's lock.
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova {

class SqliteDb;

// When the fast path changes plan. The defaults suit a large catalogue; tests lower them
// to drive every plan on small data.
struct ProductSearchTuning {
  int candidate_cap = 2000;      // trigram candidates checked row by row below this many
  int walk_budget_ticks = 150;   // name-order walk steps (x1000 VM steps) before giving way
};

class ProductSearch {
 public:
  using Tuning = ProductSearchTuning;
  // `index_prefix`: name prefix of the product table's indexes.
  ProductSearch(SqliteDb& db, std::string index_prefix, Tuning tuning = {});

  std::vector<Json> plain(const std::string& term, const std::string& field, int limit);
  std::vector<Json> fast(const std::string& term, const std::string& field, int limit);

 private:
  struct Query;
  struct Row;
  std::vector<Row> _rows(const std::string& sql, const Query& q, int limit, const std::string& a = {},
                         const std::string& b = {}, int budget = 0, bool* interrupted = nullptr);
  std::vector<Row> _prefix_rows(const Query& q, int limit);

  SqliteDb& _db;
  std::string _prefix;
  Tuning _tuning;
};

}  // namespace kova
