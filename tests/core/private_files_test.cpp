// Every file the till keeps in its configuration folder is its user's alone: the folder is
// 0700 and each file 0600 (the databases' -wal and -shm files too), whatever the umask, and
// the files an earlier version left readable by everyone are closed at start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "core/cache.h"
#include "core/draft_store.h"
#include "core/os_files.h"
#include "core/outbox.h"
#include "core/passcode_gate.h"
#include "core/session_cache.h"
#include "core/settings.h"
#include "core/sqlite_db.h"

namespace kova {
namespace {

mode_t mode_of(const QString& path) {
  struct stat st {};
  return ::lstat(path.toUtf8().constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

bool make(const QString& path, const QByteArray& bytes, mode_t mode) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  f.close();
  return ::chmod(path.toUtf8().constData(), mode) == 0;
}

// Every entry under `folder` with a mode other than `file_mode` (files) or 0700 (folders).
QStringList open_to_others(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    if (info.isSymLink()) continue;
    const mode_t want = info.isDir() ? 0700 : 0600;
    if (mode_of(path) != want)
      out << QDir(folder).relativeFilePath(path) + " " + QString::number(mode_of(path), 8);
  }
  return out;
}

class PrivateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    _old_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", _dir.path().toUtf8());
    _old_umask = ::umask(022);  // what a desktop session usually has
    _folder = _dir.filePath("KOVADesktop");
  }
  void TearDown() override {
    ::umask(_old_umask);
    qputenv("XDG_CONFIG_HOME", _old_config);
  }
  // Writes with every store of the till, as a shift would.
  void use_every_store() {
    Settings settings;
    settings["terminal"] = "A";
    ASSERT_TRUE(settings.save());
    DraftStore draft;
    ASSERT_TRUE(draft.save(Json::object({{"customer_name", "Ali"}})));
    ASSERT_TRUE(SessionCache().save("demo", "demo", Json::object({{"username", "demo"}})));
    Cache cache(config_dir());
    ASSERT_TRUE(cache.open("1:0"));
    cache.upsert_customers(Json::array({{{"t_id", 5}, {"name", "Ali"}}}));
    Outbox outbox;
    ASSERT_TRUE(outbox.open());
    ASSERT_TRUE(outbox.enqueue("t1", "OFF-A-250904-1", "A", "sale", "cash", Json::object()));
    // A store of its own in the folder (as the restaurant screen keeps) goes through the
    // same database layer.
    SqliteDb store;
    ASSERT_TRUE(store.open(config_file("restaurant_store.db")));
    ASSERT_TRUE(
        store.exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    PasscodeGate gate;
    gate.check("0000", "4739");
    // Checked while the databases are open, so their -wal and -shm files are there too.
    EXPECT_TRUE(QFile::exists(_folder + "/outbox.db-wal"));
    EXPECT_TRUE(QFile::exists(_folder + "/restaurant_store.db-shm"));
    EXPECT_EQ(open_to_others(_folder), QStringList());
    cache.close();
    outbox.close();
    store.close();
  }

  QTemporaryDir _dir;
  QByteArray _old_config;
  mode_t _old_umask = 022;
  QString _folder;
};

TEST_F(PrivateFiles, AFreshFolderAndEveryFileTheTillWritesAreOwnerOnly) {
  EXPECT_EQ(config_dir(), _folder.toStdString());
  EXPECT_EQ(mode_of(_folder), 0700u);
  use_every_store();
  for (const char* name : {"settings.json", "draft.json", "offline_session.json", "outbox.db",
                           "passcode_attempts.json", "restaurant_store.db"}) {
    EXPECT_TRUE(QFile::exists(_folder + "/" + name)) << name;
  }
  EXPECT_EQ(open_to_others(_folder), QStringList());
}

TEST_F(PrivateFiles, FilesAnEarlierVersionLeftOpenAreClosedAtStartUp) {
  ASSERT_TRUE(QDir(_dir.path()).mkpath("KOVADesktop/old"));
  ::chmod(_folder.toUtf8().constData(), 0755);
  ::chmod((_folder + "/old").toUtf8().constData(), 0775);
  const char* left_open[] = {"settings.json", "draft.json",   "outbox.db", "outbox.db-wal",
                             "cache.db",      "cache.db-shm", "notes.txt", "old/receipt.bin"};
  for (const char* name : left_open) ASSERT_TRUE(make(_folder + "/" + name, "x", 0644)) << name;
  ASSERT_TRUE(make(_folder + "/offline_session.json", "{}", 0666));
  // A link in the folder is not followed: what it points at stays as it was.
  ASSERT_TRUE(make(_dir.filePath("elsewhere.txt"), "not the till's", 0644));
  ASSERT_TRUE(QFile::link(_dir.filePath("elsewhere.txt"), _folder + "/link.txt"));

  make_config_private();
  EXPECT_EQ(mode_of(_folder), 0700u);
  EXPECT_EQ(open_to_others(_folder), QStringList());
  EXPECT_EQ(mode_of(_dir.filePath("elsewhere.txt")), 0644u);

  // And the stores keep them so when they open and write them again.
  use_every_store();
  EXPECT_EQ(open_to_others(_folder), QStringList());
}

TEST_F(PrivateFiles, ADatabaseIsNeverOpenedThroughALinkOrAnotherUsersFolderEntry) {
  const QString target = _dir.filePath("elsewhere.db");
  ASSERT_TRUE(make(target, "", 0644));
  ASSERT_TRUE(QDir(_dir.path()).mkpath("KOVADesktop"));
  ASSERT_TRUE(QFile::link(target, _folder + "/outbox.db"));
  EXPECT_NE(os::prepare_private_file((_folder + "/outbox.db").toStdString()), "");
  Outbox outbox;
  EXPECT_FALSE(outbox.open());
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(QFile(target).size(), 0);
}

}  // namespace
}  // namespace kova
