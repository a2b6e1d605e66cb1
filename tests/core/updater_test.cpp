// Staging an update through a stand-in platform: the installed-build rule, the work
// folder's life, a refused publisher, the manifest and the bound on what an archive unpacks
// to. The real platform is tested end to end in tests/platform.
#include "core/updater.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "core/update_platform.h"
#include "core/update_scripts.h"
#include "core/update_signature.h"
#include "support/update_fixtures.h"

namespace kova {
namespace {

// A short write counts as failure too, because the number of bytes written has to equal the size
// asked for.
bool write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Replaces the parts that touch the system with plain fields a test can set or read. The recording
// fields are mutable because the interface methods that fill them are const.
class FakePlatform : public UpdatePlatform {
 public:
  std::string exe = "KOVADesktop.exe";
  std::string running;
  std::string temp;
  bool publisher_ok = true;
  mutable int scratch_calls = 0;
  mutable std::string handed_over;

  std::string exe_name() const override { return exe; }
  std::string running_executable() const override { return running; }
  // Counts each request for the folder, so a test can show that a refusal came before any folder
  // was asked for. Repeated calls return the same path, since mkpath also succeeds on an existing
  // folder.
  std::string scratch_root() const override {
    ++scratch_calls;
    const QString root = QDir(QString::fromStdString(temp)).filePath("kova_update");
    QDir().mkpath(root);
    return root.toStdString();
  }
  void verify_publisher(const std::string&) const override {
    if (!publisher_ok) throw UpdateError("The update is not signed by the expected publisher.");
  }
  // Starts no process; it joins the three paths with bars so one string comparison checks their
  // values and their order.
  void start_handover(const std::string& work, const std::string& app,
                      const std::string& files) const override {
    handed_over = work + "|" + app + "|" + files;
  }
};

class ArchiveServer {
 public:
  ArchiveServer() {
    // The handler captures this and reads body when a request arrives, so a test can set or change
    // the archive after the server has started.
    _server.Get("/KOVADesktop_update.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/zip");
    });
    // Binding before the thread starts means the port is known by the time url() is called, and
    // letting the system choose it avoids clashes between test runs.
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes the listening call return, which lets join() finish. Destroying a thread that is
  // still joinable would end the whole test program.
  ~ArchiveServer() {
    _server.stop();
    _thread.join();
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(_port) + "/KOVADesktop_update.zip";
  }
  std::string body;

 private:
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
};

class UpdaterTest : public ::testing::Test {
 protected:
  // Lays out an installed build: the executable with its manifest beside it in app, both of which
  // the installed-build rule asks for, and a separate tmp for the scratch folder. Tests that need
  // a development run change the running path afterwards.
  void SetUp() override {
    QDir(_dir.path()).mkpath("app");
    _exe = _dir.filePath("app/KOVADesktop.exe");
    ASSERT_TRUE(write(_exe, "old exe"));
    ASSERT_TRUE(write(_exe + ".manifest", "old manifest"));
    _platform = std::make_shared<FakePlatform>();
    _platform->running = _exe.toStdString();
    _platform->temp = _dir.filePath("tmp").toStdString();
    QDir(_dir.path()).mkpath("tmp");
  }
  // Returns the archive as bytes ready for the server body. The file on disk is reused by the next
  // call, but the returned copy stays valid.
  std::string zip(const std::vector<test::ZipMember>& members) {
    const QString path = _dir.filePath("archive.zip");
    EXPECT_TRUE(test::write_zip(path.toStdString(), members));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
  }
  // Lists the work folders still present under the scratch root. The list is also empty when the
  // root was never created.
  QStringList runs() const {
    return QDir(_dir.filePath("tmp/kova_update")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }
  // The archive of a good update: both files and a manifest naming a newer version.
  std::string good_archive(const std::string& folder = "") {
    const std::vector<test::ZipMember> files{{"KOVADesktop.exe", "new exe"},
                                             {"KOVADesktop.exe.manifest", "new manifest"}};
    std::vector<test::ZipMember> members;
    // The folder goes on the archive member names only; the manifest below keeps bare names. With
    // "pkg/" the member is pkg/KOVADesktop.exe while the manifest lists KOVADesktop.exe.
    for (const auto& f : files) members.push_back({folder + f.name, f.content});
    members.push_back({folder + "update_manifest.txt", test::update_manifest("99.0", files)});
    return zip(members);
  }
  static DownloadOptions loopback() {
    DownloadOptions options;
    options.allow_loopback_http = true;
    return options;
  }
  std::string stage_error(long long max_extracted = DEFAULT_UPDATE_MAX_EXTRACTED_BYTES) {
    try {
      Updater(_platform).prepare_and_stage(_server.url(), {}, loopback(), max_extracted);
    } catch (const UpdateError& e) {
      return e.what();
    }
    return "no UpdateError";
  }

  // Members are destroyed in reverse order, so the server stops first and the folder with its
  // files goes last.
  QTemporaryDir _dir;
  QString _exe;
  std::shared_ptr<FakePlatform> _platform;
  ArchiveServer _server;
};

TEST(UpdaterInstalledBuild, OnlyTheNamedExecutableWithItsManifestBesideIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(write(dir.filePath("KOVADesktop.exe"), "x"));
  ASSERT_TRUE(write(dir.filePath("kova-desktop"), "x"));
  const std::string exe = dir.filePath("KOVADesktop.exe").toStdString();
  EXPECT_FALSE(is_installed_build(exe, "KOVADesktop.exe"));  // no manifest yet
  ASSERT_TRUE(write(dir.filePath("KOVADesktop.exe.manifest"), "m"));
  EXPECT_TRUE(is_installed_build(exe, "KOVADesktop.exe"));
  // This file exists, but its name differs from the expected one, so the manifest lying in the
  // same folder does not help it.
  EXPECT_FALSE(is_installed_build(dir.filePath("kova-desktop").toStdString(), "KOVADesktop.exe"));
  EXPECT_FALSE(
      is_installed_build(dir.filePath("absent/KOVADesktop.exe").toStdString(), "KOVADesktop.exe"));
  EXPECT_FALSE(is_installed_build("", "KOVADesktop.exe"));
}

TEST_F(UpdaterTest, DevelopmentRunRefusesAtOnceAndMakesNoFolder) {
  _platform->running = _dir.filePath("build/kova-desktop").toStdString();
  EXPECT_FALSE(Updater(_platform).is_frozen());
  EXPECT_EQ(stage_error(),
            "Auto-update only applies to the installed build, not a development run.");
  EXPECT_EQ(_platform->scratch_calls, 0);
  EXPECT_FALSE(QDir(_dir.filePath("tmp/kova_update")).exists());
}

TEST_F(UpdaterTest, StagedUpdateHoldsBothFilesFlatAndHandsOver) {
  _server.body = good_archive("pkg/");
  Updater updater(_platform);
  EXPECT_TRUE(updater.is_frozen());
  EXPECT_EQ(updater.app_dir(), _dir.filePath("app").toStdString());
  const Staged staged = updater.prepare_and_stage(_server.url(), {}, loopback());
  const QDir work(QString::fromStdString(staged.work_dir()));
  EXPECT_TRUE(work.dirName().startsWith("run_"));
  EXPECT_EQ(staged.files_dir(), work.filePath("files").toStdString());
  // The archive held these under pkg/, so finding them directly in the files folder shows that the
  // prefix was dropped.
  EXPECT_EQ(QDir(QString::fromStdString(staged.files_dir())).entryList(QDir::Files),
            QStringList({"KOVADesktop.exe", "KOVADesktop.exe.manifest", "update_manifest.txt"}));
  EXPECT_FALSE(work.exists("update.zip"));
  // The mask selects read and write for others and read for the group; the result is 0 only when
  // none of the three is granted on the work folder.
  EXPECT_EQ(
      QFile::permissions(work.path()) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
      0);
  staged.apply_and_restart();
  EXPECT_EQ(_platform->handed_over, staged.work_dir() + "|" + _dir.filePath("app").toStdString() +
                                        "|" + staged.files_dir());
  // The installed files are untouched until the script runs.
  QFile old(_exe);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old exe");
  staged.discard();
  EXPECT_FALSE(work.exists());
}

// Each step serves a different archive or setting and expects its own message, then looks for
// leftover work folders, so a leak is tied to the failure that caused it.
TEST_F(UpdaterTest, EveryFailureRemovesTheWorkFolder) {
  _server.body = zip({{"KOVADesktop.exe", "new exe"}});
  EXPECT_EQ(stage_error(),
            "The update archive is missing KOVADesktop.exe.manifest, update_manifest.txt.");
  EXPECT_TRUE(runs().isEmpty()) << runs().join(",").toStdString();

  _server.body = good_archive();
  // The limit is 100 bytes, which the two 64-digit hashes in the manifest exceed on their own. The
  // message still says 1 MB, as the note below explains.
  EXPECT_EQ(stage_error(100),
            "The update unpacks to more than the 1 MB this till accepts; it was not installed.")
      << "(the bound rounds up to whole MB in the message)";
  EXPECT_TRUE(runs().isEmpty());

  _server.body = zip({{"KOVADesktop.exe", "new exe"},
                      {"KOVADesktop.exe.manifest", "new manifest"},
                      {"update_manifest.txt", "KOVA-UPDATE-MANIFEST 1\nversion 99.0\n"}});
  EXPECT_EQ(stage_error(), "The update manifest is not valid: it names no file.");
  EXPECT_TRUE(runs().isEmpty());

  _server.body = good_archive();
  // The archive is a good one again, so only the publisher check can refuse it, and no handover
  // may have been started.
  _platform->publisher_ok = false;
  EXPECT_EQ(stage_error(), "The update is not signed by the expected publisher.");
  EXPECT_TRUE(runs().isEmpty());
  EXPECT_TRUE(_platform->handed_over.empty());
}

TEST(UpdateScripts, BatchScriptUsesWindowsLineEndsAndSwapsByRenameWithAWayBack) {
  const std::string bat = windows_update_script();
  ASSERT_GE(bat.size(), 2u);
  EXPECT_EQ(bat.substr(bat.size() - 2), "\r\n");
  // Visits each line feed and requires a carriage return just before it. The check that the
  // position is above 0 has to stop the test first, because at - 1 would wrap around at the start
  // of the text.
  for (std::size_t at = bat.find('\n'); at != std::string::npos; at = bat.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(bat[at - 1], '\r') << "bare line feed at " << at;
  }
  // Some entries span two lines on purpose: the errorlevel test must directly follow its copy or
  // move, or it would judge another command. The search does not check the order of the entries
  // among themselves.
  for (const char* line :
       {"@echo off\r\n", "setlocal\r\n", "set /a TRIES=0\r\n",
        "tasklist /FI \"IMAGENAME eq %EXE%\" 2>nul | find /I \"%EXE%\" >nul\r\n",
        "timeout /t 1 /nobreak >nul\r\n", "if %TRIES% GEQ 60 goto place\r\n",
        "copy /Y \"%SRCDIR%\\%EXE%\" \"%APPDIR%\\%EXE%.new\" >nul\r\nif errorlevel 1 goto "
        "putback\r\n",
        "move /Y \"%APPDIR%\\%EXE%.new\" \"%APPDIR%\\%EXE%\" >nul\r\nif errorlevel 1 goto "
        "putback\r\n",
        "timeout /t %CHECK% /nobreak >nul\r\n", "rmdir /S /Q \"%SRCDIR%\"\r\nexit /b 0\r\n",
        "if exist \"%APPDIR%\\%EXE%.old\" move /Y \"%APPDIR%\\%EXE%.old\" \"%APPDIR%\\%EXE%\" "
        ">nul\r\n",
        "start \"\" \"%APPDIR%\\%EXE%\"\r\nexit /b 1\r\n"}) {
    EXPECT_NE(bat.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(posix_update_script().find('\r'), std::string::npos);
}

TEST(UpdateSignature, OnlyTheRightKeyOverTheSameBytesVerifies) {
  if (!test::openssl_available()) GTEST_SKIP() << "no openssl command to make keys";
  QTemporaryDir dir;
  std::string maker_pem, other_pem;
  const std::string maker = test::make_ed25519_key(dir.path().toStdString(), "maker", maker_pem);
  const std::string other = test::make_ed25519_key(dir.path().toStdString(), "other", other_pem);
  ASSERT_FALSE(maker.empty());
  ASSERT_FALSE(other.empty());
  const QString exe = dir.filePath("KOVADesktop");
  ASSERT_TRUE(write(exe, "#!/bin/sh\necho new\n"));
  const std::string good = test::ed25519_sign(maker, "#!/bin/sh\necho new\n");
  // An Ed25519 signature is 64 bytes long, so this catches a failed signing command before the
  // refusals below could pass for the wrong reason.
  ASSERT_EQ(good.size(), 64u);
  EXPECT_TRUE(ed25519_file_signature_valid(maker_pem, exe.toStdString(), good));
  EXPECT_FALSE(ed25519_file_signature_valid(other_pem, exe.toStdString(), good));
  EXPECT_FALSE(ed25519_file_signature_valid(maker_pem, exe.toStdString(),
                                            test::ed25519_sign(other, "#!/bin/sh\necho new\n")));
  // An empty signature and an unreadable key must both give false and not an exception.
  EXPECT_FALSE(ed25519_file_signature_valid(maker_pem, exe.toStdString(), ""));
  EXPECT_FALSE(ed25519_file_signature_valid("not a key", exe.toStdString(), good));
  // The key and signature stay the same and only the file changes, so the refusal shows that the
  // signature covers the content.
  ASSERT_TRUE(write(exe, "#!/bin/sh\necho evil\n"));
  EXPECT_FALSE(ed25519_file_signature_valid(maker_pem, exe.toStdString(), good));
}

}  // namespace
}  // namespace kova
