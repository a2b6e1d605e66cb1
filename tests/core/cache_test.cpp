/*
 * Checks the product, customer and table cache against real SQLite files in a temporary folder.
 * The fixture opens one cache for tenant "12:3"; tests fill the catalogue through a begin, stage,
 * commit sequence, then compare returned ids, whose order matters as much as their presence.
 * Several tests close the cache, change the file through a separate connection and open it again,
 * since what happens at opening (keep, wipe or upgrade) is what they check. Indexed search is
 * repeatedly held against the plain search, which serves as the reference answer.
 */
#include "core/cache.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/sqlite_db.h"
#include "support/earlier_cache_rows.h"

namespace kova {
namespace {

// Keys in extra are written last, so they add to the three basic fields or replace them.
Json product(int id, const std::string& code, const std::string& name,
             const Json& extra = Json::object()) {
  Json p{{"prod_id", id}, {"code", code}, {"name", name}};
  for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
  return p;
}

// Takes the first id present in the order prod_id, t_id, id, so one helper serves products and
// customers. A row with none of them shows up as 0 instead of being skipped.
std::vector<int> ids(const std::vector<Json>& rows) {
  std::vector<int> out;
  for (const auto& r : rows) out.push_back(r.value("prod_id", r.value("t_id", r.value("id", 0))));
  return out;
}

class CacheTest : public ::testing::Test {
 protected:
  // Tests that reopen with this same tenant key expect their rows to survive; a different key is
  // expected to empty the file.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(cache.open("12:3"));
  }
  // One complete pull. It replaces the catalogue rather than adding to it, so a second load leaves
  // just its own rows. A failed ASSERT here returns from this helper, not from the calling test.
  void load(const Json& rows) {
    ASSERT_TRUE(cache.begin_product_stage());
    cache.stage_products(rows);
    ASSERT_TRUE(cache.commit_product_stage());
  }
  // Declared before the cache because members are built in order and destroyed in reverse: the
  // folder must exist when its path is read and must outlast the open file.
  QTemporaryDir dir;
  Cache cache{dir.path().toStdString()};
};

TEST_F(CacheTest, AnotherTenantEmptiesEveryTableIncludingRestaurantOnes) {
  load(Json::array({product(1, "A1", "Apple")}));
  cache.upsert_customers(Json::array({{{"t_id", 5}, {"name", "Ali"}}}));
  cache.replace_restaurant_tables(Json::array({{{"t_id", 1}, {"name", "T1"}}}));
  // This row is written by the support helper from the folder path, not through the cache object,
  // and is counted again below after the tenant change.
  kova::test::EarlierCacheRows(dir.path().toStdString())
      .queue_action("a1", "kot", "dining", Json{{"local_ref", "r"}});
  cache.set_meta("products_signature", "1:1");
  cache.close();

  // Control step: reopening for the same tenant keeps the product, so the zeros further down come
  // from the change of tenant and not from closing and opening.
  Cache same(dir.path().toStdString());
  ASSERT_TRUE(same.open("12:3"));
  EXPECT_EQ(same.counts()["products"], 1);
  same.close();

  Cache other(dir.path().toStdString());
  ASSERT_TRUE(other.open("12:4"));
  EXPECT_EQ(other.counts()["products"], 0);
  EXPECT_EQ(other.counts()["customers"], 0);
  EXPECT_TRUE(other.restaurant_tables().empty());
  EXPECT_EQ(kova::test::EarlierCacheRows(dir.path().toStdString()).unsynced_actions(), 0);
  EXPECT_EQ(other.get_meta("products_signature", "none"), "none");
  // The wipe covers the stored settings too, yet the new tenant key must be there afterwards, or
  // the next opening could not recognise its own file.
  EXPECT_EQ(other.get_meta("tenant"), "12:4");
  EXPECT_TRUE(other.search_products("apple").empty());
}

TEST_F(CacheTest, OtherSchemaVersionIsWipedOnOpen) {
  load(Json::array({product(1, "A1", "Apple")}));
  // The tenant stays the same on the next opening, so the version is the sole reason for the wipe.
  cache.set_meta("schema_version", "0");
  cache.close();
  ASSERT_TRUE(cache.open("12:3"));
  EXPECT_EQ(cache.counts()["products"], 0);
  EXPECT_EQ(cache.get_meta("schema_version"), "1");
}

TEST_F(CacheTest, ClosedCacheReadsEmptyAndIgnoresWrites) {
  cache.close();
  EXPECT_FALSE(cache.is_open());
  // An open cache has a stored tenant, so getting the fallback "x" shows that nothing is read once
  // it is closed.
  EXPECT_EQ(cache.get_meta("tenant", "x"), "x");
  EXPECT_TRUE(cache.search_products("a").empty());
  EXPECT_FALSE(cache.product_by_code("A").has_value());
  EXPECT_EQ(cache.counts()["products"], 0);
  EXPECT_FALSE(cache.begin_product_stage());
  EXPECT_EQ(cache.upsert_customers(Json::array({{{"t_id", 1}}})), 0);
  EXPECT_EQ(cache.replace_restaurant_tables(Json::array({{{"t_id", 1}, {"name", "T1"}}})), 0);
}

TEST_F(CacheTest, UnopenableFileLeavesCacheClosed) {
  Cache broken(dir.path().toStdString() + "/missing/folder");
  EXPECT_FALSE(broken.open("1:1"));
  EXPECT_FALSE(broken.is_open());
}

TEST_F(CacheTest, SearchFollowsWordsCodesAndRanking) {
  load(
      Json::array({product(1, "CC1", "Coca Cola 1L"), product(2, "COLA", "Zebra drink"),
                   product(3, "X9", "cola light"), product(4, "X8", "Big cola"),
                   product(5, "C5", "Cola"), product(6, "U1", "Pepsi", {{"urdu_name", "پیپسی"}})}));
  // Words match in either order, as parts of the text and without regard to case: "1l" and "cola"
  // both occur in "Coca Cola 1L".
  EXPECT_EQ(ids(cache.search_products("1l cola")), (std::vector<int>{1}));
  // Restricted to codes, the four products with cola in their name drop out and the one coded COLA
  // remains.
  EXPECT_EQ(ids(cache.search_products("COLA", "code")), (std::vector<int>{2}));
  // exact code, then names starting with the term by byte order, then the rest by name
  EXPECT_EQ(ids(cache.search_products("cola")), (std::vector<int>{2, 5, 3, 4, 1}));
  // The limit cuts after ranking. In the full order 2, 5, 3, 4, 1, the code COLA leads, "Cola"
  // precedes "cola light" as a capital sorts first in bytes, then "Big cola" precedes "Coca Cola
  // 1L".
  EXPECT_EQ(ids(cache.search_products("cola", "both", 2)), (std::vector<int>{2, 5}));
  EXPECT_EQ(ids(cache.search_products("پیپ")), (std::vector<int>{6}));
  // An underscore stands for one character and a percent sign for a run of them: "c_la" fits
  // "cola" and "l%t" fits "light", which no other row here satisfies together.
  EXPECT_EQ(ids(cache.search_products("c_la l%t")), (std::vector<int>{3}));
  // A blank term finds nothing; it does not list the catalogue as browsing does.
  EXPECT_TRUE(cache.search_products("   ").empty());
  // Compares whole rows in order, not just ids, so a difference in ranking or payload also fails.
  EXPECT_EQ(cache.search_products("cola"), cache.search_products_plain("cola"));
}

// Readers keep their compiled search statements between searches: after a swap they
// must read the new catalogue, never the one they were compiled against.
TEST_F(CacheTest, SearchesAfterASwapReadTheNewCatalogue) {
  // Product 1 stays in both catalogues with a different price, so a stale payload can be told from
  // a fresh one even when the id is right.
  load(Json::array({product(1, "A1", "Apple juice", {{"price", 1}}),
                    product(2, "A2", "Apple pie", {{"price", 1}})}));
  // Mixes words of three or more letters with shorter ones, because a trigram index cannot look up
  // fewer than three characters and such words need another way.
  const char* const TERMS[] = {"apple", "a", "apple j", "A1", "ap p", "ju"};
  for (const char* t : TERMS) EXPECT_FALSE(cache.search_products(t).empty()) << t;
  load(Json::array({product(1, "A1", "Apple juice", {{"price", 2}}),
                    product(3, "A3", "Apricot jam", {{"price", 2}})}));
  // "A1" and the others are checked against the plain search because the right answers changed
  // with the swap: product 2 is gone and 3 is new.
  for (const char* t : TERMS) EXPECT_EQ(cache.search_products(t), cache.search_products_plain(t));
  const auto rows = cache.search_products("apple");
  ASSERT_EQ(ids(rows), (std::vector<int>{1}));
  EXPECT_EQ(rows[0].value("price", 0), 2);
  EXPECT_EQ(ids(cache.search_products("j")), (std::vector<int>{1, 3}));
}

TEST_F(CacheTest, QuotesAndSqlTextInTermsAreJustText) {
  load(Json::array({product(1, "Q'1", "Tom's \"best\" tea"), product(2, "Z", "Other")}));
  EXPECT_EQ(ids(cache.search_products("tom's \"best")), (std::vector<int>{1}));
  EXPECT_EQ(ids(cache.search_products("'; DROP TABLE products; --")), (std::vector<int>{}));
  // Both rows still being counted shows the term was never run as SQL.
  EXPECT_EQ(cache.counts()["products"], 2);
  EXPECT_EQ(cache.product_by_code("Q'1")->value("prod_id", 0), 1);
  // Lookup by code is exact about case, unlike the searches.
  EXPECT_FALSE(cache.product_by_code("q'1").has_value());
}

TEST_F(CacheTest, FailedSwapKeepsThePreviousProducts) {
  load(Json::array({product(1, "A", "Apple")}));
  ASSERT_TRUE(cache.begin_product_stage());
  cache.stage_products(Json::array({product(2, "B", "Banana")}));
  cache.discard_product_stage();
  // With the stage discarded there is nothing to swap in, so the commit must throw and leave Apple
  // searchable.
  EXPECT_THROW(cache.commit_product_stage(), CacheError);
  EXPECT_EQ(ids(cache.search_products("apple")), (std::vector<int>{1}));
  EXPECT_TRUE(cache.search_products("banana").empty());
  // The next pull still swaps cleanly, twice over (index names alternate).
  load(Json::array({product(3, "C", "Cherry")}));
  load(Json::array({product(4, "D", "Date")}));
  EXPECT_EQ(ids(cache.search_products("date")), (std::vector<int>{4}));
  EXPECT_EQ(cache.counts()["products"], 1);
  // Reopening after two swaps checks that the index is found again under whichever name the last
  // swap left it.
  cache.close();
  ASSERT_TRUE(cache.open("12:3"));
  EXPECT_EQ(ids(cache.search_products("dat")), (std::vector<int>{4}));
}

// A file written by the version before, whose trigram index kept a copy of the text and
// was numbered by product id: it opens with its catalogue, answers searches, and the next
// full pull brings the index in name order.
TEST_F(CacheTest, AFileFromTheEarlierVersionKeepsItsCatalogueUntilTheNextPull) {
  // Ids run against name order on purpose: by name the rows are 5, 3, 7, by id 3, 5, 7. An index
  // read in id order would therefore give a visibly wrong sequence.
  load(Json::array({product(7, "K7", "Zinc tablets"), product(3, "A3", "Apple juice"),
                    product(5, "B5", "Apple cider")}));
  cache.close();
  {
    // The inner block ends this connection before the cache opens the file again.
    SqliteDb db;
    ASSERT_TRUE(db.open(cache.path()));
    ASSERT_TRUE(
        db.exec("DROP TABLE products_fts; DROP TABLE products_order;"
                "CREATE VIRTUAL TABLE products_fts USING fts5(blob, code, tokenize = 'trigram', "
                "detail = 'column');"
                "INSERT INTO products_fts(rowid, blob, code) SELECT prod_id, blob || char(1, 1), "
                "code || char(1, 1) FROM products;"));
  }
  ASSERT_TRUE(cache.open("12:3"));
  EXPECT_EQ(cache.counts()["products"], 3);
  for (const char* term : {"apple", "ppl", "a", "zinc tab", "k7"})
    EXPECT_EQ(cache.search_products(term), cache.search_products_plain(term)) << term;
  // "Apple cider" before "Apple juice", although the old index is numbered by product id.
  EXPECT_EQ(ids(cache.search_products("ppl")), (std::vector<int>{5, 3}));
  load(Json::array({product(8, "C8", "Cherry syrup"), product(2, "A2", "Apricot jam")}));
  // "apple" now matches nothing in the new catalogue, so leftovers of the old index would show as
  // a difference.
  for (const char* term : {"apple", "syr", "a", "jam", "c8"})
    EXPECT_EQ(cache.search_products(term), cache.search_products_plain(term)) << term;
  EXPECT_EQ(ids(cache.search_products("r")), (std::vector<int>{2, 8}));
  // A tenant change empties the index in name order as well.
  cache.close();
  ASSERT_TRUE(cache.open("12:9"));
  EXPECT_TRUE(cache.search_products("syr").empty());
  load(Json::array({product(1, "Z1", "Syrup")}));
  EXPECT_EQ(ids(cache.search_products("syr")), (std::vector<int>{1}));
}

// A file whose name order holds only numbers and product ids (the version before) is given
// the columns searches read there when it opens, and answers as the plain search does.
TEST_F(CacheTest, ANameOrderWithoutTheSearchedColumnsGetsThemAtOpening) {
  load(Json::array({product(7, "K7", "Zinc tablets"), product(3, "A3", "Apple juice"),
                    product(5, "B5", "Apple cider"), product(9, "J9", "Orange juice 1L")}));
  cache.close();
  // Looks at the file through its own connection, so it reports the stored table and not what a
  // cache holds in memory. A query without a result counts as no column.
  auto has_blob = [this] {
    SqliteDb db;
    EXPECT_TRUE(db.open(cache.path()));
    return db.scalar_int(
                 "SELECT count(*) FROM pragma_table_info('products_order') WHERE name = "
                 "'blob'")
               .value_or(-1) == 1;
  };
  {
    SqliteDb db;
    ASSERT_TRUE(db.open(cache.path()));
    // Goes through a helper table because CREATE TABLE AS does not carry over a primary key. The
    // seq values are copied unchanged, so each product keeps its place in the name order.
    ASSERT_TRUE(
        db.exec("CREATE TABLE o2 AS SELECT seq, prod_id FROM products_order;"
                "DROP TABLE products_order;"
                "CREATE TABLE products_order (seq INTEGER PRIMARY KEY, prod_id INTEGER);"
                "INSERT INTO products_order SELECT seq, prod_id FROM o2; DROP TABLE o2;"));
  }
  // Proves the column is really gone first; otherwise the check after opening would pass without
  // any upgrade.
  ASSERT_FALSE(has_blob());
  ASSERT_TRUE(cache.open("12:3"));
  EXPECT_TRUE(has_blob());
  // Covers a three-letter fragment, long and short words together, and "ce 1l", where both words
  // are too short for trigrams.
  for (const char* term : {"ppl", "uic", "juice 1", "ce 1l", "zinc tab", "k7", "a", "j9"})
    EXPECT_EQ(cache.search_products(term), cache.search_products_plain(term)) << term;
  EXPECT_EQ(ids(cache.search_products("uice")), (std::vector<int>{3, 9}));
}

TEST_F(CacheTest, CategoriesAreNormalisedAndBadOnesDropped) {
  // Two of five survive: " drinks " is trimmed, and the text id "7" becomes a number. An id of 0,
  // a blank name and a non-numeric id are each dropped.
  EXPECT_EQ(cache.replace_categories(Json::array({{{"t_id", 2}, {"cat_name", " drinks "}},
                                                  {{"id", "7"}, {"name", "Bakery"}},
                                                  {{"t_id", 0}, {"name", "Zero"}},
                                                  {{"t_id", 3}, {"name", "  "}},
                                                  {{"t_id", "x"}, {"name", "Bad"}}})),
            2);
  const auto cats = cache.categories();
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats[0]["t_id"], 7);
  EXPECT_EQ(cats[0]["cat_name"], "Bakery");
  // This row came in with cat_name and t_id; it reads back under name and id as well, so callers
  // may use either spelling.
  EXPECT_EQ(cats[1]["name"], "drinks");
  EXPECT_EQ(cats[1]["id"], 2);
}

TEST_F(CacheTest, BrowseFiltersByCategoryIdOrNameAndClampsLimit) {
  // The first four rows state their category in different shapes: a plain id, a nested object, a
  // padded name beside another id, and a bare string.
  Json rows =
      Json::array({product(1, "A", "apple", {{"category_id", 7}}),
                   product(2, "B", "Banana", {{"category", {{"t_id", 7}, {"name", "Drinks"}}}}),
                   product(3, "C", "cherry", {{"cat_name", " DRINKS "}, {"cat_id", 9}}),
                   product(4, "D", "date", {{"category", "Drinks"}}),
                   product(5, "E", "egg", {{"category_id", 8}})});
  // Adds 690 rows, enough to exceed the upper limit tested below; their "zz" names sort them after
  // the first five.
  for (int i = 10; i < 700; ++i)
    rows.push_back(product(i, "Z" + std::to_string(i), "zz" + std::to_string(i)));
  load(rows);
  EXPECT_EQ(ids(cache.browse_products(7)), (std::vector<int>{1, 2}));
  // Id and name are alternatives: product 3 carries id 9 but is found by its name, trimmed and
  // regardless of case. The id may also be given as text.
  EXPECT_EQ(ids(cache.browse_products("7", "drinks")), (std::vector<int>{1, 2, 3, 4}));
  // With category 0 the name does not filter: three rows are Drinks, yet 150 come back, which is
  // also what a limit of 0 turns into.
  EXPECT_EQ(cache.browse_products(0, "drinks", 0).size(), 150u);
  EXPECT_EQ(cache.browse_products(0, "", 1000).size(), 500u);
  // Ignores case when ordering: by bytes "Banana" would come before "apple".
  EXPECT_EQ(ids(cache.browse_products(0, "", 2)), (std::vector<int>{1, 2}));
}

TEST_F(CacheTest, CustomersSearchByNameOrMobileAndArea) {
  EXPECT_EQ(cache.upsert_customers(
                Json::array({{{"t_id", 1}, {"name", "Bilal"}, {"mobile", "0300"}, {"area_id", 2}},
                             {{"id", 2}, {"name", "Ahmed"}, {"mobile", "0333"}, {"area_id", 3}},
                             {{"t_id", 3}, {"name", "Zain"}, {"mobile", "0345"}}})),
            3);
  // An empty upsert leaves the stored customers alone, whereas an empty replace clears its list.
  EXPECT_EQ(cache.upsert_customers(Json::array()), 0);
  // Unlike product search, an empty term lists the customers, ordered by name.
  EXPECT_EQ(ids(cache.search_customers("")), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(ids(cache.search_customers("", 0, 2)), (std::vector<int>{2, 1}));
  // "03" fits the three mobiles; area 3 then leaves Ahmed. Area 0, as above, means no area filter.
  EXPECT_EQ(ids(cache.search_customers("03", 3)), (std::vector<int>{2}));
  EXPECT_EQ(ids(cache.search_customers("BIL")), (std::vector<int>{1}));
  EXPECT_EQ(cache.customer(3)->value("name", ""), "Zain");
  EXPECT_FALSE(cache.customer(9).has_value());
}

TEST_F(CacheTest, ListsReplaceAndFilterAreas) {
  cache.replace_lists(
      Json::array({{{"id", 2}, {"name", "Umar"}}, {{"id", 1}, {"name", "Asad"}}}),
      Json::array({{{"id", 1}, {"name", "Gulberg"}}, {{"id", 2}, {"name", "DHA Phase 5"}}}));
  ASSERT_EQ(cache.bookers().size(), 2u);
  EXPECT_EQ(cache.bookers()[0].name, "Asad");
  ASSERT_EQ(cache.areas("dha").size(), 1u);
  EXPECT_EQ(cache.areas("dha")[0].id, 2);
  // A null list clears just as an empty array does.
  cache.replace_lists(Json::array(), nullptr);
  EXPECT_TRUE(cache.bookers().empty());
  EXPECT_TRUE(cache.areas().empty());
}

TEST_F(CacheTest, RestaurantTableListSkipsBadIdsAndClearsMarks) {
  // Rows 3 and 1 are kept, the second under table_id; a zero, absent or non-numeric id is skipped
  // and not counted.
  EXPECT_EQ(
      cache.replace_restaurant_tables(Json::array({{{"t_id", 3}, {"name", " T3 "}, {"status", "1"}},
                                                   {{"table_id", 1}, {"name", "T1"}},
                                                   {{"id", 0}, {"name", "zero"}},
                                                   {{"name", "none"}},
                                                   {{"t_id", "abc"}, {"name", "bad"}}})),
      2);
  // Puts a mark on table 1 directly in the file, as replace_restaurant_tables is not given one
  // here. The next replacement must reset it to an empty text.
  kova::test::EarlierCacheRows(dir.path().toStdString()).table(1, "T1", 1, "ref1");
  auto tables = cache.restaurant_tables();
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]["t_id"], 1);
  EXPECT_EQ(tables[0]["local_ref"], "ref1");
  EXPECT_EQ(tables[1]["name"], "T3");
  EXPECT_EQ(tables[1]["status"], 1);
  cache.replace_restaurant_tables(Json::array({{{"t_id", 1}, {"name", "T1"}}}));
  EXPECT_EQ(cache.restaurant_tables()[0]["local_ref"], "");
  cache.replace_restaurant_tables(Json::array());
  EXPECT_TRUE(cache.restaurant_tables().empty());
}

TEST_F(CacheTest, ReadsOfBrokenPayloadsGiveEmptyObjects) {
  {
    // Writes past the cache, which stays open, to store a payload that is not JSON.
    SqliteDb db;
    ASSERT_TRUE(db.open(cache.path()));
    ASSERT_TRUE(
        db.exec("INSERT INTO customers(t_id, name, mobile, area_id, blob, payload) "
                "VALUES(9, 'Odd', '', 0, 'odd ', 'not json')"));
  }
  // The row exists, so a value must come back, holding an empty object; no value at all is the
  // answer for an unknown id.
  ASSERT_TRUE(cache.customer(9).has_value());
  EXPECT_TRUE(cache.customer(9)->empty());
}

}  // namespace
}  // namespace kova
