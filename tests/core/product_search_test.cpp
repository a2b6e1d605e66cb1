// The fast product search must give exactly the rows, in exactly the order, of the plain
// LIKE definition: thousands of generated queries against both on the same catalogue.
#include "core/product_search.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <random>

#include "core/cache.h"
#include "core/cache_schema.h"
#include "core/sqlite_db.h"

namespace kova {
namespace {

const std::vector<std::string> VOCAB = {
    "coca",   "cola",     "pepsi", "milk",   "choco",  "chocolate", "bread", "brown", "butter",
    "cheese", "chips",    "lays",  "masala", "salt",   "sugar",     "tea",   "green", "1l",
    "500ml",  "1.5l",     "2kg",   "pack",   "x12",    "Nestlé",    "Café",  "Crème", "brûlée",
    "Straße", "İstanbul", "ÇAY",   "Ölçü",   "دودھ",   "چائے",      "پیپسی", "نمک",   "مصالحہ",
    "日本茶", "100%",     "50_50", "A&B",    "O'Neil", "\"Q\"",     "co",    "a",     "ab"};

// UTF-8 characters of a text.
std::vector<std::string> chars(const std::string& s) {
  std::vector<std::string> out;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80 || out.empty())
      out.emplace_back(1, static_cast<char>(c));
    else
      out.back() += static_cast<char>(c);
  }
  return out;
}

std::string join(const std::vector<std::string>& cs, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < cs.size(); ++i) s += cs[i];
  return s;
}

class Gen {
 public:
  explicit Gen(unsigned seed) : _rng(seed) {}
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
  std::string word() { return VOCAB[static_cast<size_t>(pick(static_cast<int>(VOCAB.size())))]; }
  std::string cased(std::string w) {
    switch (pick(4)) {
      case 0:
        for (char& c : w)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return w;
      case 1:
        if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
        return w;
      default: return w;
    }
  }
  Json product(int id) {
    std::string name;
    const int n = pick(5);
    for (int i = 0; i < n; ++i) name += (i ? " " : "") + cased(word());
    Json p{{"prod_id", id}, {"name", name}};
    switch (pick(6)) {
      case 0: p["code"] = cased(word()); break;
      case 1: break;  // no code
      default: p["code"] = "P" + std::to_string(pick(400));
    }
    if (pick(4) == 0) p["urdu_name"] = word();
    return p;
  }
  // One query word: a whole word, a piece of one, a code, with wildcards now and then.
  std::string query_word() {
    auto cs = chars(pick(6) == 0 ? "P" + std::to_string(pick(400)) : cased(word()));
    size_t from = 0, to = cs.size();
    if (pick(2) == 0) to = 1 + static_cast<size_t>(pick(static_cast<int>(cs.size())));
    if (pick(4) == 0 && to > 1) from = static_cast<size_t>(pick(static_cast<int>(to)));
    std::string w = join(cs, from, to);
    if (pick(6) == 0) {
      auto wc = chars(w);
      const size_t at = static_cast<size_t>(pick(static_cast<int>(wc.size()) + 1));
      const std::string mark = pick(2) ? "%" : "_";
      if (at < wc.size() && pick(2))
        wc[at] = mark;
      else
        wc.insert(wc.begin() + static_cast<long>(at), mark);
      w = join(wc, 0, wc.size());
    }
    return w;
  }
  std::string query() {
    std::string q;
    const int n = 1 + pick(3);
    for (int i = 0; i < n; ++i) q += (i ? " " : "") + query_word();
    return q;
  }

 private:
  std::mt19937 _rng;
};

std::string live_prefix(SqliteDb& db) {
  auto st = db.prepare(
      "SELECT name FROM sqlite_master WHERE tbl_name = 'products' AND name LIKE '%\\_lname' ESCAPE "
      "'\\'");
  EXPECT_TRUE(st.step());
  const std::string name = st.text(0);
  return name.substr(0, name.size() - std::string("_lname").size());
}

TEST(ProductSearchTest, FastMatchesThePlainDefinitionOnGeneratedQueries) {
  QTemporaryDir dir;
  Cache cache(dir.path().toStdString());
  ASSERT_TRUE(cache.open("1:1"));
  Gen gen(20250915);
  Json rows = Json::array();
  for (int id = 1; id <= 1500; ++id) rows.push_back(gen.product(id));
  rows.push_back(Json{{"prod_id", 9001}, {"code", "cola"}, {"name", "Cola"}});
  rows.push_back(Json{{"prod_id", 9002}, {"code", "COLA"}, {"name", "cola"}});
  rows.push_back(Json{{"prod_id", 9003}, {"name", nullptr}});
  // Found by its code alone for a term whose second word is too short for a trigram.
  rows.push_back(Json{{"prod_id", 9004}, {"code", "COLA 1L"}, {"name", "Zz"}});
  ASSERT_TRUE(cache.begin_product_stage());
  for (size_t i = 0; i < rows.size(); i += 500)
    cache.stage_products(
        Json(std::vector<Json>(rows.begin() + static_cast<long>(i),
                               rows.begin() + static_cast<long>(std::min(rows.size(), i + 500)))));
  ASSERT_TRUE(cache.commit_product_stage());

  std::vector<std::string> queries;
  for (int i = 0; i < 850; ++i) queries.push_back(gen.query());
  for (int i = 0; i < 60; ++i) {  // every prefix as it is typed
    const auto cs = chars(gen.query());
    for (size_t n = 1; n <= cs.size(); ++n) queries.push_back(join(cs, 0, n));
  }
  for (const char* q : {"cola", "COLA", "co", "c", "%", "_", "%%", "a b", "  cola  ", "日本", "İ",
                        "ß", "cola 1", "cola 1", "cola 1", "cola 1",
                        // short non-ASCII words, alone, together and after a longer word
                        "ç", "Ç", "çA", "ÇA", "lç", "é", "ü", "öl", "ße", "دو", "د", "ç a", "ça دو",
                        "masala ç", "crème b", "brûlée ü", "cafÉ", "日本 a",
                        // two short words, one common; a word typed twice
                        "a co", "co 1", "l a", "cola cola", "cola COLA 1",
                        // a common longer word, then short words rare together
                        "chocolate co a", "masala دو ç", "cola 1l ab", "milk ç ab"})
    queries.push_back(q);

  SqliteDb db;
  ASSERT_TRUE(db.open(cache.path()));
  ASSERT_TRUE(cache_schema::prepare_term_list(db));
  ASSERT_TRUE(cache_schema::has_end_markers(db));
  ASSERT_TRUE(cache_schema::has_name_order(db));
  const std::string prefix = live_prefix(db);
  // The costs chosen; a walk always; candidates whenever the term has trigrams; a walk
  // that always runs out of budget and gives way to the candidates; a walk that runs out
  // and goes on among the candidates to the end; candidates in name order that are
  // narrowed by the short words' term ranges almost at once.
  const std::vector<ProductSearch::Tuning> tunings = {
      {}, {0, 1, 1}, {1e6, 0, 0}, {0, 1, 1, 1e9}, {1, 0, 1e9, 1e9}, {0.17, 0.05, 1, 100, 0.2, 1}};
  const char* const FIELDS[] = {"both", "both", "name", "code"};
  const int LIMITS[] = {25, 3, 60};
  size_t checked = 0;
  std::map<std::string, size_t> nonempty;
  auto check_every_query = [&](bool name_order) {
    std::vector<ProductSearchMemo> memos(tunings.size());
    for (size_t i = 0; i < queries.size(); ++i) {
      const std::string field = FIELDS[i % 4];
      const int limit = LIMITS[i % 3];
      const auto expected = ProductSearch(db, prefix).plain(queries[i], field, limit);
      if (!expected.empty() && name_order) ++nonempty[field];
      for (size_t t = 0; t < tunings.size(); ++t) {
        const auto& tuning = tunings[t];
        // With and without the term ranges that find words too short for a trigram.
        for (bool ranges : {false, true}) {
          const auto got = ProductSearch(db, prefix, tuning, &memos[t])
                               .with_term_ranges(ranges)
                               .with_name_order(name_order)
                               .fast(queries[i], field, limit);
          ASSERT_EQ(Json(got), Json(expected))
              << "query [" << queries[i] << "] field " << field << " limit " << limit << " tuning "
              << t << " ranges " << ranges << " name order " << name_order;
          ++checked;
        }
      }
    }
  };
  check_every_query(true);
  // A file made by an earlier version: its trigram index keeps a copy of the text and is
  // numbered by product id.
  ASSERT_TRUE(
      db.exec("DROP TABLE products_fts; DELETE FROM products_order;"
              "CREATE VIRTUAL TABLE products_fts USING fts5(blob, code, tokenize = 'trigram', "
              "detail = 'column');"
              "INSERT INTO products_fts(rowid, blob, code) SELECT prod_id, blob || char(1, 1), "
              "code || char(1, 1) FROM products;"));
  ASSERT_FALSE(cache_schema::has_name_order(db));
  check_every_query(false);
  EXPECT_GT(checked, 3000u);
  // the generator must produce real hits in every field
  EXPECT_GT(nonempty["both"], queries.size() / 4);
  EXPECT_GT(nonempty["name"], queries.size() / 10);
  EXPECT_GT(nonempty["code"], queries.size() / 20);
}

}  // namespace
}  // namespace kova
