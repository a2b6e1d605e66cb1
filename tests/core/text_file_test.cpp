// The one atomic-write routine that the settings, the draft and the offline sign-in
// store share, on real files in a temporary folder.
#include "core/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/os_files.h"

namespace kova {
namespace {

class AtomicWriteTest : public ::testing::Test {
 protected:
  // Hidden and system entries are listed too, so a leftover temporary file cannot escape the
  // checks. Folders are not listed. QDir sorts by name unless told otherwise.
  QStringList files() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }
  std::string in_dir(const char* name) const {
    return QDir(dir.path()).filePath(name).toStdString();
  }

  QTemporaryDir dir;
};

TEST_F(AtomicWriteTest, ConcurrentWritersEachUseTheirOwnTemporaryFile) {
  // With one fixed temporary name, two writers truncate and rename each other's copy:
  // a write reports failure or a torn mix lands in the file.
  const std::string path = in_dir("shared.json");
  std::vector<std::string> contents;
  // Each writer's text is 20,000 copies of one letter, so a file mixed from two writers equals
  // none of the four.
  for (int t = 0; t < 4; ++t) contents.push_back(std::string(20000, static_cast<char>('a' + t)));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(write_file_atomically(path, contents[static_cast<size_t>(t)]));
    });
  }
  for (auto& th : threads) th.join();
  const auto final_text = read_text_file(path);
  ASSERT_TRUE(final_text.has_value());
  EXPECT_TRUE(std::set<std::string>(contents.begin(), contents.end()).count(*final_text));
  // After 100 writes only the target may remain; a temporary file left behind by a writer would
  // show here.
  EXPECT_EQ(files(), QStringList{"shared.json"});
}

TEST_F(AtomicWriteTest, TheOldFileStaysUntilTheNewCopyIsCompleteOnDisk) {
  const std::string path = in_dir("settings.json");
  ASSERT_TRUE(write_file_atomically(path, "old"));
  AtomicWriteOptions options;
  std::string seen_during;
  QStringList files_during;
  // The hook runs once the new copy is written but before it takes the target's name, so both
  // files can be seen side by side.
  options.before_replace = [&] {
    seen_during = read_text_file(path).value_or("<missing>");
    files_during = files();
  };
  EXPECT_EQ(write_file_atomically_or_reason(path, "new", options), "");
  EXPECT_EQ(seen_during, "old");
  ASSERT_EQ(files_during.size(), 2);
  // Sorted by name, the target comes first and the longer temporary name second.
  EXPECT_TRUE(files_during[1].startsWith("settings.json.tmp.")) << files_during[1].toStdString();
  EXPECT_EQ(read_text_file(path), "new");

  // An exception from the hook stands in for a failure just before the replacement: its text comes
  // back as the reason, the old content stays and the temporary file is removed.
  options.before_replace = [] { throw std::runtime_error("disk gone"); };
  EXPECT_EQ(write_file_atomically_or_reason(path, "newer", options), "disk gone");
  EXPECT_EQ(read_text_file(path), "new");
  EXPECT_EQ(files(), QStringList{"settings.json"});
}

TEST_F(AtomicWriteTest, OwnerOnlyFilesAreBornPrivate) {
  const std::string path = in_dir("offline_session.json");
  AtomicWriteOptions options;
  options.owner_only = true;
  mode_t mode_during = 0;
  // The mode is read while the temporary file still exists, because the check after the write
  // would also pass if the mode were narrowed late. If the file is not found, mode_during stays 0
  // and the expectation fails.
  options.before_replace = [&] {
    struct stat st {};
    const QString tmp = QDir(dir.path()).filePath(files().filter(".tmp.").value(0));
    if (::stat(tmp.toUtf8().constData(), &st) == 0) mode_during = st.st_mode & 0777;
  };
  ASSERT_EQ(write_file_atomically_or_reason(path, "{}", options), "");
  EXPECT_EQ(mode_during, 0600u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicWriteTest, NewFilesNeverGoThroughSomethingAlreadyThere) {
  const std::string victim = in_dir("victim.txt");
  ASSERT_TRUE(write_file_atomically(victim, "keep"));
  const std::string link = in_dir("planted.tmp");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  // The call must refuse a name that is taken, whether by a link or by a plain file, and leave the
  // victim's text alone.
  EXPECT_EQ(os::write_new_file(link, "evil", false), std::errc::file_exists);
  EXPECT_EQ(os::write_new_file(victim, "evil", false), std::errc::file_exists);
  EXPECT_EQ(read_text_file(victim), "keep");

  // A link where the file goes is replaced by the new file, not followed.
  const std::string target = in_dir("target.json");
  ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
  ASSERT_TRUE(write_file_atomically(target, "new"));
  EXPECT_EQ(read_text_file(victim), "keep");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(target)).isFile());
  // isFile() follows links and would be true for a link to the victim as well, so this second
  // check is what proves the link was replaced.
  EXPECT_FALSE(QFileInfo(QString::fromStdString(target)).isSymLink());
}

TEST_F(AtomicWriteTest, FailuresNameTheReason) {
  EXPECT_NE(write_file_atomically_or_reason(in_dir("missing/folder.json"), "x"), "");
  // A folder holding the target's name makes the write fail even though its parent exists.
  QDir(dir.path()).mkdir("blocked.json");
  EXPECT_NE(write_file_atomically_or_reason(in_dir("blocked.json"), "x"), "");
  // The blocking folder is not counted, so an empty list means that neither failed write left a
  // temporary file.
  EXPECT_EQ(files(), QStringList());
}

}  // namespace
}  // namespace kova
