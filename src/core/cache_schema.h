#pragma once
// The tables and indexes of cache.db, created when missing at every open.
#include <string>

namespace kova {

class SqliteDb;

namespace cache_schema {

inline constexpr const char* LIVE_PREFIX = "ix_products";
inline constexpr const char* ALT_PREFIX = "ix_products_alt";

// Creates every missing table and index; returns the index prefix the live product table
// uses. False on a database error.
bool apply(SqliteDb& db, std::string& index_prefix);
// A product table (`products` or `products_stage`), its trigram index `<table>_fts` and
// its name order `<table>_order`, without the other indexes.
bool create_product_table(SqliteDb& db, const std::string& table);
// The indexes of a product table under `prefix`, each built in its own transaction (a
// sorted build of a whole table is far cheaper than filling them row by row).
bool create_product_indexes(SqliteDb& db, const std::string& table, const std::string& prefix);
// The index prefix of the live product table, as the connection's snapshot sees it.
std::string live_prefix(SqliteDb& db);
std::string other_prefix(const std::string& prefix);
// Gives a name order made by the version before (numbers and ids only) the columns a
// search tests.
bool ensure_order_columns(SqliteDb& db);
// Re-fills the trigram index of `products` when it is out of step with the table.
bool ensure_product_fts(SqliteDb& db);
// Whether the trigram index of `table` ends each column with two markers (indexes made by
// this version do; older files keep theirs without until the next full pull).
bool has_end_markers(SqliteDb& db, const std::string& table = "products");
// Whether the trigram index of `table` numbers its rows in name order (`<table>_order`
// gives each number's product id) and keeps no copy of the text; older files' index is
// numbered by product id until the next full pull.
bool has_name_order(SqliteDb& db, const std::string& table = "products");
// The select list that fills a trigram index from its table.
const char* fts_values(bool end_markers);
// The connection's own list of the trigram index's terms (`temp.products_fts_terms`).
bool prepare_term_list(SqliteDb& db);
bool has_term_list(SqliteDb& db);

}  // namespace cache_schema
}  // namespace kova
