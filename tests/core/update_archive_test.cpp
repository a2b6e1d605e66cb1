// Taking the executable and its manifest out of update archives of every shape.
#include "core/update_archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "core/update_error.h"
#include "support/update_fixtures.h"

namespace kova {
namespace {

const std::vector<std::string> REQUIRED{"KOVADesktop.exe", "KOVADesktop.exe.manifest"};

class UpdateArchive : public ::testing::Test {
 protected:
  // Each call writes to the same update.zip path, so an archive lasts only until the next call.
  std::string zip(const std::vector<test::ZipMember>& members) {
    const std::string path = _dir.filePath("update.zip").toStdString();
    EXPECT_TRUE(test::write_zip(path, members));
    return path;
  }
  std::string files() {
    // Two levels below _dir, so a member named ../../x that was followed would land in _dir, where
    // every_file() lists it. mkpath also succeeds when the folder is there already.
    QDir(_dir.path()).mkpath("work/files");
    return _dir.filePath("work/files").toStdString();
  }
  // Turns the outcome into text so that a test compares it with one EXPECT_EQ; the fallback text
  // matches no expected message, so a missing exception fails.
  std::string extract_error(const std::string& zip_path) {
    try {
      extract_update_files(zip_path, files(), REQUIRED);
    } catch (const UpdateError& e) {
      return e.what();
    }
    return "no UpdateError";
  }
  std::string read(const std::string& name) {
    QFile f(_dir.filePath(QString::fromStdString("work/files/" + name)));
    // The fallback text tells an absent file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
  }
  QStringList every_file() {
    QStringList out;
    QDirIterator it(_dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(_dir.path()).relativeFilePath(it.next());
    // The directory iterator promises no order.
    out.sort();
    return out;
  }
  QTemporaryDir _dir;
};

TEST_F(UpdateArchive, FilesInsideFoldersLandFlatAndTheFirstOfANameWins) {
  // KOVADesktop/ is a plain folder entry. Both exe members reduce to the same file name, and the
  // earlier one in the archive is kept.
  const std::string path = zip({{"KOVADesktop/", ""},
                                {"KOVADesktop/bin/KOVADesktop.exe", "new exe"},
                                {"KOVADesktop/KOVADesktop.exe.manifest", "new manifest"},
                                {"other/KOVADesktop.exe", "second exe"},
                                {"readme.txt", "hello"}});
  extract_update_files(path, files(), REQUIRED);
  EXPECT_EQ(read("KOVADesktop.exe"), "new exe");
  EXPECT_EQ(read("KOVADesktop.exe.manifest"), "new manifest");
  EXPECT_EQ(every_file(), QStringList({"update.zip", "work/files/KOVADesktop.exe",
                                       "work/files/KOVADesktop.exe.manifest"}));
}

TEST_F(UpdateArchive, MemberNamesCannotPlaceFilesOutsideTheFolder) {
  const std::string path = zip({{"../../KOVADesktop.exe", "climbing exe"},
                                {"/abs/KOVADesktop.exe.manifest", "absolute manifest"},
                                {"..\\..\\evil.txt", "x"}});
  extract_update_files(path, files(), REQUIRED);
  EXPECT_EQ(read("KOVADesktop.exe"), "climbing exe");
  EXPECT_EQ(every_file(), QStringList({"update.zip", "work/files/KOVADesktop.exe",
                                       "work/files/KOVADesktop.exe.manifest"}));
}

TEST_F(UpdateArchive, BadArchivesAreRefusedWithTheirMessages) {
  EXPECT_EQ(extract_error(zip({{"KOVADesktop.exe", "exe"}})),
            "The update archive is missing KOVADesktop.exe.manifest.");
  // Missing names are listed in the order of REQUIRED.
  EXPECT_EQ(extract_error(zip({{"notes.txt", "x"}})),
            "The update archive is missing KOVADesktop.exe, KOVADesktop.exe.manifest.");

  const std::string not_zip = _dir.filePath("page.zip").toStdString();
  QFile page(QString::fromStdString(not_zip));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html>maintenance</html>");
  // Closing flushes the bytes, so the extraction reads a full file.
  page.close();
  EXPECT_EQ(extract_error(not_zip), "The update archive is not a valid zip file.");

  // A stored member with one byte changed fails its checksum.
  const std::string damaged =
      zip({{"KOVADesktop.exe", "exe-bytes-exe-bytes"}, {"dir/KOVADesktop.exe.manifest", "m"}});
  QFile f(QString::fromStdString(damaged));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // Works because the member is stored without compression, so its bytes stand in the archive as
  // written. Position at + 4 is the b of the first "bytes"; the length stays the same, so only the
  // checksum can tell.
  const int at = bytes.indexOf("exe-bytes-exe-bytes");
  ASSERT_GE(at, 0);
  bytes[at + 4] = 'X';
  // readAll left the position at the end, where write would append a second copy.
  f.seek(0);
  f.write(bytes);
  f.close();
  EXPECT_EQ(extract_error(damaged), "The update archive is corrupt (bad file: KOVADesktop.exe).");
}

}  // namespace
}  // namespace kova
