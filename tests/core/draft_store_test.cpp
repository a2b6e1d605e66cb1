/*
 * Draft records go through real files in a temporary folder, to show that load() gives back either
 * a usable draft or nothing. save() writes a copy under a temporary name and then puts it in place
 * of draft.json, calling the _before_replace hook in between; the tests use that hook to end the
 * process or throw at that moment. Damaged contents are written straight to the same paths,
 * bypassing save(). The fixture gives each test its own empty folder, so no draft carries over.
 */
#include "core/draft_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "core/clock.h"

namespace kova {
namespace {

Json sale(int items, long long grand_total) {
  Json products = Json::array();
  for (int i = 0; i < items; ++i) products.push_back({{"code", "P" + std::to_string(i)}});
  return {{"saletype", "cash"}, {"products", products}, {"grand_total", grand_total}};
}

// An unreadable file and an empty one both come back as "", so a caller that must tell them apart
// has to check existence itself.
std::string read_file(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "";
  return f.readAll().toStdString();
}

// The assertion needs a void function and leaves only this helper when it fails; the calling test
// carries on with the failure recorded.
void write_file(const std::string& path, const std::string& text) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

// Files beside the draft named as its temporary copies.
QStringList temporary_copies(const QString& folder) {
  return QDir(folder).entryList({QString(DRAFT_NAME) + ".tmp*"}, QDir::Files | QDir::Hidden);
}

class DraftStoreTest : public ::testing::Test {
 protected:
  // dir must stay declared before store: store's initializer reads its path, and on teardown store
  // is destroyed before the folder is removed.
  QTemporaryDir dir;
  DraftStore store{dir.path().toStdString()};
};

TEST_F(DraftStoreTest, SavesAndLoadsTheRecord) {
  ManualClock clock(QDateTime(QDate(2025, 9, 4), QTime(15, 7, 30)));
  ScopedClock scoped(clock);
  EXPECT_FALSE(store.exists());
  EXPECT_FALSE(store.load().has_value());
  ASSERT_TRUE(store.save(sale(1, 100), 42, 7, 3));
  // Saving again without the optional numbers replaces the whole record, so invoice_no is null and
  // temp_invoice_id 0 below; nothing is merged from the first save.
  ASSERT_TRUE(store.save(sale(3, 1250)));
  EXPECT_TRUE(store.exists());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(store.temp_path())));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"draft.json"});

  std::optional<Json> record = store.load();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ((*record)["version"], 1);
  EXPECT_TRUE((*record)["invoice_no"].is_null());
  EXPECT_EQ((*record)["temp_invoice_id"], 0);
  EXPECT_EQ((*record)["sale"], sale(3, 1250));
  EXPECT_DOUBLE_EQ((*record)["saved_at"].get<double>(), clock.unix_seconds());
  // The bytes \xC2\xB7 are a middle dot in UTF-8. 15:07:30 shows as 03:07 PM, with the seconds
  // dropped.
  EXPECT_EQ(DraftStore::describe(*record), "3 item(s), total 1,250  \xC2\xB7  04 Sep, 03:07 PM");

  store.clear();
  EXPECT_FALSE(store.exists());
}

TEST_F(DraftStoreTest, DescribeWithoutTime) {
  Json record = {{"sale", sale(2, 1234567)}};
  EXPECT_EQ(DraftStore::describe(record), "2 item(s), total 1,234,567");
  // An empty record still gets a description, with zeros for the counts and no separator or time.
  EXPECT_EQ(DraftStore::describe(Json::object()), "0 item(s), total 0");
  ManualClock morning(QDateTime(QDate(2025, 1, 2), QTime(0, 5)));
  Json early = {{"sale", sale(1, 5)}, {"saved_at", morning.unix_seconds()}};
  EXPECT_EQ(DraftStore::describe(early), "1 item(s), total 5  \xC2\xB7  02 Jan, 12:05 AM");
}

TEST_F(DraftStoreTest, UnusableFilesAreNoDraftAndStayOnDisk) {
  const std::string path = store.path();
  // A usable record needs a numeric version of 1 and at least one product, so the text "1" fails
  // as well as the number 2. The seventh case lacks only its outer closing brace.
  const char* cases[] = {
      R"({"version":1,"sale":{"products":[]}})",
      R"({"version":1,"sale":{}})",
      R"({"version":1})",
      R"({"version":2,"sale":{"products":[{"code":"A"}]}})",
      R"({"version":"1","sale":{"products":[{"code":"A"}]}})",
      R"([{"version":1}])",
      R"({"version":1,"sale":{"products":[{"code":"A"}]})",
      "",
      "\xFF\xFE garbage",
  };
  for (const char* text : cases) {
    write_file(path, text);
    EXPECT_FALSE(store.load().has_value()) << text;
    EXPECT_TRUE(store.exists()) << text;
  }
  // The same record with its brace restored loads, which shows that the refusals above came from
  // the contents and not from the path.
  write_file(path, R"({"version":1,"sale":{"products":[{"code":"A"}]}})");
  EXPECT_TRUE(store.load().has_value());
}

TEST_F(DraftStoreTest, ALeftoverTemporaryFileIsNeverRead) {
  write_file(store.temp_path(), sale(2, 50).dump());
  EXPECT_FALSE(store.exists());
  EXPECT_FALSE(store.load().has_value());
  // clear() removes the temporary file too, even when there is no draft beside it.
  store.clear();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(store.temp_path())));
}

TEST_F(DraftStoreTest, ACrashBeforeTheRenameLeavesTheOldDraftWhole) {
  ASSERT_TRUE(store.save(sale(1, 100)));
  const std::string before = read_file(store.path());

  // A real process dies with the new copy on disk under the temporary name.
  EXPECT_EXIT(
      {
        store._before_replace = [] { std::_Exit(3); };
        store.save(sale(5, 999));
      },
      ::testing::ExitedWithCode(3), "");
  // EXPECT_EXIT runs its block in a child process, so the hook set there is not set on this store.
  // std::_Exit runs no destructors, which leaves the child's temporary copy on disk.
  EXPECT_EQ(read_file(store.path()), before);
  EXPECT_EQ(temporary_copies(dir.path()).size(), 1);
  ASSERT_TRUE(store.load().has_value());
  EXPECT_EQ((*store.load())["sale"], sale(1, 100));

  // A copy torn off half-way under the temporary name is ignored the same way.
  std::string full = Json({{"version", 1}, {"sale", sale(9, 1)}}).dump();
  // Half of the text can't parse, as the outer brace is never closed.
  write_file(store.temp_path(), full.substr(0, full.size() / 2));
  EXPECT_EQ((*store.load())["sale"], sale(1, 100));

  // The next save replaces both.
  ASSERT_TRUE(store.save(sale(2, 200)));
  EXPECT_EQ((*store.load())["sale"], sale(2, 200));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(store.temp_path())));
  EXPECT_EQ(temporary_copies(dir.path()), QStringList());
}

TEST_F(DraftStoreTest, FailedSavesReportFalseAndKeepTheOldDraft) {
  ASSERT_TRUE(store.save(sale(1, 100)));
  Json bad = sale(1, 1);
  bad["cash_customer_name"] = "\xC3";  // not UTF-8: cannot be written as JSON
  EXPECT_FALSE(store.save(bad));
  // The hook throws after the bad text case has already failed earlier, at serialization; save()
  // must turn both into false instead of letting an exception out.
  store._before_replace = [] { throw std::runtime_error("disk gone"); };
  EXPECT_FALSE(store.save(sale(4, 4)));
  EXPECT_EQ((*store.load())["sale"], sale(1, 100));

  DraftStore nowhere(dir.path().toStdString() + "/missing/folder");
  EXPECT_FALSE(nowhere.save(sale(1, 1)));
  EXPECT_FALSE(nowhere.exists());
  nowhere.clear();  // nothing there: still no error
}

}  // namespace
}  // namespace kova
