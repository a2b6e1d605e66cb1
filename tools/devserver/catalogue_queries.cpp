/*
 * Looks up products and customers by their table columns and returns the JSON held in each row's
 * payload column. Single look-ups give nullopt when nothing usable is found, while searches give
 * an array that may be empty. The searches assemble their SQL from fixed fragments and bind every
 * value, so the binds must follow the order of the placeholders. Pricing is a separate step on a
 * payload already read.
 */
#include "catalogue_queries.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "core/sqlite_db.h"
#include "pricing_seam.h"

namespace kova::devserver {
namespace {

// Expects a statement with its values bound and reads one row at most. No row and a payload that
// does not parse both come back as nullopt, since parsing here does not throw.
std::optional<Json> _one(SqliteStmt& st) {
  if (!st.step()) return std::nullopt;
  Json p = Json::parse(st.text(0), nullptr, false);
  if (p.is_discarded()) return std::nullopt;
  return p;
}

}  // namespace

// With def 25 and max 500, 0 gives 25, 40 stays 40 and 900 gives 500. The comparison is done in 64
// bits before the cast, so a huge value cannot wrap.
int clamp_limit(std::int64_t limit, int def, int max) {
  if (limit <= 0) return def;
  return static_cast<int>(limit > max ? max : limit);
}

std::optional<Json> product_by_id(SqliteDb& db, std::int64_t id) {
  SqliteStmt st = db.prepare("SELECT payload FROM products WHERE prod_id = ?");
  st.bind(1, id);
  return _one(st);
}

std::optional<Json> product_by_code(SqliteDb& db, const std::string& code) {
  // An empty code stops here, so it cannot match products whose code or barcode is blank.
  if (code.empty()) return std::nullopt;
  SqliteStmt st =
      db.prepare("SELECT payload FROM products WHERE code = ? ORDER BY prod_id LIMIT 1");
  st.bind(1, code);
  if (auto p = _one(st)) return p;
  SqliteStmt sb =
      db.prepare("SELECT payload FROM products WHERE barcode = ? ORDER BY prod_id LIMIT 1");
  sb.bind(1, code);
  return _one(sb);
}

Json search_products(SqliteDb& db, const std::string& raw_term, const std::string& field,
                     int limit) {
  Json out = Json::array();
  const QString term = QString::fromStdString(raw_term).trimmed();
  if (term.isEmpty()) return out;
  // The term is not blank here, so there is at least one word and name_cond cannot end up empty.
  // Each word must occur, in any order: "red tea" becomes two LIKE conditions joined by AND.
  const QStringList words = term.toLower().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  std::string name_cond;
  for (int i = 0; i < words.size(); ++i)
    name_cond += std::string(i ? " AND " : "") + "search LIKE ?";
  std::string where;
  if (field == "code") {
    where = "code LIKE ?";
  } else if (field == "name") {
    where = name_cond;
  } else {
    where = "(" + name_cond + ") OR code LIKE ? OR barcode = ?";
  }
  // An exact code ranks first, then names that begin with the term (instr counts from 1), then the
  // rest; equal ranks sort by name.
  const std::string sql = "SELECT payload FROM products WHERE " + where +
                          " ORDER BY CASE WHEN lower(code) = lower(?) THEN 0 WHEN "
                          "instr(lower(name), lower(?)) = 1 THEN 1 ELSE 2 END,"
                          " name LIMIT ?";
  SqliteStmt st = db.prepare(sql);
  // For two words searched in both fields, 1 and 2 are the words, 3 the code, 4 the barcode, 5 and
  // 6 the ranking and 7 the limit.
  int k = 1;
  const std::string whole = term.toStdString();
  if (field == "code") {
    st.bind(k++, "%" + whole + "%");
  } else {
    for (const auto& w : words) st.bind(k++, "%" + w.toStdString() + "%");
    if (field != "name") {
      st.bind(k++, "%" + whole + "%");
      st.bind(k++, whole);
    }
  }
  st.bind(k++, whole);
  st.bind(k++, whole);
  st.bind(k, limit);
  while (st.step()) {
    Json p = Json::parse(st.text(0), nullptr, false);
    if (!p.is_discarded()) out.push_back(std::move(p));
  }
  return out;
}

Json search_customers(SqliteDb& db, const std::string& raw_term, std::int64_t area_id, int limit) {
  const std::string term = QString::fromStdString(raw_term).trimmed().toStdString();
  // The always-true condition lets each optional filter start with AND. With no term and area 0,
  // the first customers by name are listed.
  std::string sql = "SELECT payload FROM customers WHERE 1 = 1";
  if (!term.empty()) sql += " AND (name LIKE ? OR mobile LIKE ?)";
  if (area_id != 0) sql += " AND area_id = ?";
  sql += " ORDER BY name LIMIT ?";
  SqliteStmt st = db.prepare(sql);
  int k = 1;
  if (!term.empty()) {
    st.bind(k++, "%" + term + "%");
    st.bind(k++, "%" + term + "%");
  }
  if (area_id != 0) st.bind(k++, area_id);
  st.bind(k, limit);
  Json out = Json::array();
  while (st.step()) {
    Json c = Json::parse(st.text(0), nullptr, false);
    if (!c.is_discarded()) out.push_back(std::move(c));
  }
  return out;
}

std::optional<Json> customer_by_id(SqliteDb& db, std::int64_t id) {
  SqliteStmt st = db.prepare("SELECT payload FROM customers WHERE t_id = ?");
  st.bind(1, id);
  return _one(st);
}

Json priced_product(const Json& product, const std::string& rate_type, bool list_rate_mode) {
  Json p = product;
  // Both figures are worked out from the untouched product, so the new price in the copy cannot
  // affect the discount.
  p["price"] = price_for_rate_of(product, rate_type, list_rate_mode);
  p["disc"] = discount_for_rate_of(product, rate_type, list_rate_mode);
  p["rate_type"] = rate_type;
  return p;
}

}  // namespace kova::devserver
