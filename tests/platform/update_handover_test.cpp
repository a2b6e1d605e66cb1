// Self-update on this system end to end: an archive whose manifest is signed with a test
// key is served over HTTPS by a loopback server with a test certificate, staged into a
// private work folder and handed to the sh script, which waits for the "running" till to
// exit, swaps the files of a fake installed folder by rename and starts the new executable
// (a stand-in that records that it ran and then stays up like a till). Updates that are
// older, unsigned, edited after signing, too large or fetched over plain http never get that
// far; a swap that fails, or a new till that stops at once, puts the old files back and
// starts the old till again.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX kill
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <thread>

#include "core/update_note.h"
#include "core/updater.h"
#include "platform/posix_update_platform.h"
#include "support/update_fixtures.h"

namespace kova {
namespace {

// Expected both for a manifest changed after signing and for a signature made with another key.
constexpr const char* NOT_SIGNED = "The update is not signed by the expected publisher.";
// An upper bound, not a delay: wait_until returns at the first check that holds. It leaves ample
// room for the two-second start check set in platform().
constexpr int WAIT_MS = 15000;

// Replaces the whole file and returns false when it cannot be opened or takes fewer bytes than
// given. The owner's execute bit is added to the permissions the file already has.
bool write(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    return false;
  // Closing flushes QFile's buffer, and Linux refuses to execute a file that is still open for
  // writing.
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
  return true;
}

// An unreadable file gives a marker instead of empty bytes, so a comparison fails visibly and a
// poll can read a record that does not exist yet.
QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Waits until `done` holds, up to `ms` milliseconds.
template <class Done>
bool wait_until(Done done, int ms = WAIT_MS) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    if (done()) return true;
    QThread::msleep(50);
  }
  // One last check, so a condition that came true during the final sleep still counts.
  return done();
}

// Serves `body` at one fixed path from its own thread and counts the requests. `body` has no lock,
// so it may be replaced only between downloads; stage() returns after its download, which keeps
// serve() and the handler apart. The handler captures `this`, so the object must stay where it was
// built.
class HttpsArchiveServer {
 public:
  HttpsArchiveServer(const std::string& cert, const std::string& key)
      : _server(cert.c_str(), key.c_str()) {
    _server.Get("/KOVADesktop_update.zip", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(body, "application/zip");
    });
    // Binding is separate from listening so that the port is known before the thread starts and
    // url() can be used once the constructor returns.
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttpsArchiveServer() {
    // stop() makes listen_after_bind return; joining first would wait forever.
    _server.stop();
    _thread.join();
  }
  bool valid() const { return _server.is_valid() && _port > 0; }
  // The scheme can be changed to build a plain http address with the same port and path, though
  // the server itself speaks only TLS.
  std::string url(const char* scheme = "https") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(_port) +
           "/KOVADesktop_update.zip";
  }
  std::string body;
  // Raised on the server's thread and read on the test's, hence atomic.
  std::atomic<int> requests{0};

 private:
  httplib::SSLServer _server;
  int _port = 0;
  std::thread _thread;
};

class UpdateHandover : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::openssl_available())
      GTEST_SKIP() << "no openssl command to make keys and a certificate";
    const std::string root = _dir.path().toStdString();
    _maker_key = test::make_ed25519_key(root, "maker", _maker_pem);
    // A second valid key pair, so a signature can be well formed and still come from the wrong
    // signer.
    _other_key = test::make_ed25519_key(root, "other", _other_pem);
    ASSERT_FALSE(_maker_key.empty());
    ASSERT_TRUE(test::make_loopback_certificate(root, _cert, _key));
    _server = std::make_unique<HttpsArchiveServer>(_cert, _key);
    ASSERT_TRUE(_server->valid());
    for (const char* folder : {"app", "tmp", "config"}) QDir(_dir.path()).mkpath(folder);
    _record = _dir.filePath("ran.txt");
    ASSERT_TRUE(write(app("KOVADesktop"), stand_in("old"), true));
    ASSERT_TRUE(write(app("KOVADesktop.manifest"), "old manifest"));
    // The script waits for this process, so it must outlast the staging and the check made before
    // end_till().
    _till.start("sleep", {"60"});
    ASSERT_TRUE(_till.waitForStarted(5000));
  }
  // Also runs after a skip or a failed SetUp, so the till may never have started and pids may be
  // absent; the marker read() then gives does not convert to a number.
  void TearDown() override {
    if (_till.state() != QProcess::NotRunning) {
      _till.kill();
      _till.waitForFinished(5000);
    }
    // The tills the script started stay up like real ones: end each by its id.
    for (const QByteArray& line : read(_dir.filePath("pids")).split('\n')) {
      bool ok = false;
      const int pid = line.trimmed().toInt(&ok);
      // Ids of 0 and below address whole process groups in kill, so only ids above 1 are
      // signalled.
      if (ok && pid > 1) ::kill(pid, SIGTERM);
    }
  }

  QString app(const QString& name) const { return _dir.filePath("app/" + name); }
  QString note() const { return _dir.filePath("config/update_rolled_back.txt"); }
  // A till that records its version and its id, then keeps running.
  QByteArray stand_in(const QByteArray& version) const {
    // exec keeps the process id, so the id written by $$ is that of the sleep and TearDown can end
    // it directly. Appending to the record keeps the order in which tills started.
    return "#!/bin/sh\necho " + version + " >> '" + _record.toUtf8() + "'\necho $$ >> '" +
           _dir.filePath("pids").toUtf8() + "'\nexec sleep 30\n";
  }
  // A till that stops as soon as it starts.
  QByteArray broken_stand_in() const {
    // Writes no id, as nothing stays running for TearDown to end.
    return "#!/bin/sh\necho broken >> '" + _record.toUtf8() + "'\nexit 3\n";
  }
  std::shared_ptr<PosixUpdatePlatform> platform() {
    PosixUpdatePlatform::Options o;
    o.public_key_pem = _maker_pem;
    o.running_executable = app("KOVADesktop").toStdString();
    o.temp_dir = _dir.filePath("tmp").toStdString();
    // Read at the time of the call, so the till must still be running when a test stages an
    // update.
    o.wait_for_pid = static_cast<pid_t>(_till.processId());
    o.note_path = note().toStdString();
    o.start_check_s = 2;
    return std::make_shared<PosixUpdatePlatform>(o);
  }
  // The members of a well-made update of `version`: both files, the manifest, its signature.
  std::vector<test::ZipMember> update(const std::string& version, const QByteArray& exe) {
    const std::vector<test::ZipMember> files{{"KOVADesktop", exe.toStdString()},
                                             {"KOVADesktop.manifest", "new manifest"}};
    // The manifest lists bare file names, while the archive members below carry the KOVADesktop/
    // folder in front.
    const std::string manifest = test::update_manifest(version, files);
    std::vector<test::ZipMember> members;
    for (const auto& f : files) members.push_back({"KOVADesktop/" + f.name, f.content});
    members.push_back({"KOVADesktop/update_manifest.txt", manifest});
    // The signature covers the manifest text, which in turn holds the files' hashes. It is kept
    // last because the unsigned case removes it with pop_back.
    members.push_back({"KOVADesktop/KOVADesktop.sig", test::ed25519_sign(_maker_key, manifest)});
    return members;
  }
  // Gives a reference into the vector, so it holds only until members are added or removed. An
  // unknown name throws, so a mistyped one cannot leave a case unchanged.
  static test::ZipMember& member(std::vector<test::ZipMember>& members, const std::string& name) {
    for (auto& m : members)
      if (m.name == "KOVADesktop/" + name) return m;
    throw std::runtime_error("no member " + name);
  }
  // Replaces the archive served before. A failed assertion here leaves only this helper, not the
  // test that called it.
  void serve(const std::vector<test::ZipMember>& members) {
    const std::string path = _dir.filePath("served.zip").toStdString();
    ASSERT_TRUE(test::write_zip(path, members));
    _server->body = read(QString::fromStdString(path)).toStdString();
  }
  Staged stage(DownloadOptions options = {}, const std::string& url = {},
               const UpdateProgress& progress = {}) {
    options.ca_file = _cert;  // certificates are still checked, against the test's own
    Updater updater(platform());
    // Fixed so that the cases have a known base: 1.0.1 counts as newer, 1.0.0 and 0.9.7 do not.
    updater.running_version = "1.0.0";
    return updater.prepare_and_stage(url.empty() ? _server->url() : url, progress, options);
  }
  // Turns a refusal into its message for a plain comparison. An update that stages gives a text no
  // case expects, and other exception types pass through and fail the test.
  std::string stage_error(DownloadOptions options = {}, const std::string& url = {},
                          const UpdateProgress& progress = {}) {
    try {
      stage(std::move(options), url, progress);
    } catch (const UpdateError& e) {
      return e.what();
    }
    return "no UpdateError";
  }
  void end_till() {
    // Waiting also reaps the child; until then its id would remain in the process table as a
    // zombie, and the script waits on that id.
    _till.kill();
    ASSERT_TRUE(_till.waitForFinished(5000));
  }
  // Lists the work folders under the scratch folder. The list is also empty when the scratch
  // folder was never made, so it shows only that nothing was left behind.
  QStringList runs() const {
    return QDir(_dir.filePath("tmp/kova_update")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }
  QStringList app_files() const {
    // Hidden and system entries are included so that a leftover copy under a dotted name, or a
    // broken link, is noticed.
    return QDir(_dir.filePath("app")).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }
  // Checks the contents and also the exact file list, because a rollback that restored both files
  // but left its own copies would otherwise pass.
  void expect_old_installed(const std::string& what) {
    EXPECT_EQ(read(app("KOVADesktop")), stand_in("old")) << what;
    EXPECT_EQ(read(app("KOVADesktop.manifest")), "old manifest") << what;
    EXPECT_EQ(app_files(), QStringList({"KOVADesktop", "KOVADesktop.manifest"}))
        << what << ": " << app_files().join(", ").toStdString();
  }

  // Declared first and so destroyed last, after the server and the till.
  QTemporaryDir _dir;
  std::string _maker_key, _maker_pem, _other_key, _other_pem, _cert, _key;
  std::unique_ptr<HttpsArchiveServer> _server;
  QString _record;
  QProcess _till;  // stands in for the running till
};

TEST_F(UpdateHandover, AGoodUpdateWaitsForTheTillThenSwapsBothFilesAndStartsTheNewOne) {
  const QByteArray fresh = stand_in("new");
  serve(update("1.0.1", fresh));
  const Staged staged = stage();
  const QString files = QString::fromStdString(staged.files_dir());
  struct stat st {};
  ASSERT_EQ(::stat(_dir.filePath("tmp/kova_update").toUtf8().constData(), &st), 0);
  // Masks the group and other bits, all of which must be clear.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the scratch folder is open to others";

  staged.apply_and_restart();
  // That nothing happens can only be checked after giving the script time to act wrongly.
  QThread::msleep(1200);
  EXPECT_EQ(read(app("KOVADesktop")), stand_in("old")) << "files swapped while the till still ran";
  end_till();
  // The exact text matters: "old" before or after "new" would mean a second till was started.
  ASSERT_TRUE(wait_until([&] { return read(_record) == "new\n"; })) << read(_record).toStdString();
  EXPECT_EQ(read(app("KOVADesktop")), fresh);
  EXPECT_EQ(read(app("KOVADesktop.manifest")), "new manifest");
  ASSERT_EQ(::stat(app("KOVADesktop").toUtf8().constData(), &st), 0);
  // The full mode is compared, since the script must leave the new executable runnable for all
  // users.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Once the new till has kept running through the start check, the kept old files and the
  // extracted ones go.
  EXPECT_TRUE(wait_until([&] { return !QDir(files).exists(); })) << "the extracted files stay";
  // Polled because the kept old files stay beside the new ones until the start check has passed.
  EXPECT_TRUE(wait_until([&] { return app_files().size() == 2; }))
      << app_files().join(", ").toStdString();
  EXPECT_FALSE(QFile::exists(note()));
  // Read again after the cleanup, by when a mistaken start of the old till would have added its
  // line.
  EXPECT_EQ(read(_record), "new\n") << "the old till was started as well";
  EXPECT_TRUE(QFile::exists(QString::fromStdString(staged.work_dir()) + "/kova_apply_update.sh"));
}

TEST_F(UpdateHandover, UpdatesThatAreNotTheMakersNewerFilesAreRefusedAndNothingIsInstalled) {
  const QByteArray fresh = stand_in("new");
  struct Case {
    std::string what;
    std::vector<test::ZipMember> members;
    std::string error;
  };
  std::vector<Case> cases;
  cases.push_back({"older version", update("0.9.7", fresh),
                   "This update is version 0.9.7, which is not newer than the version running "
                   "here (1.0.0). It was not installed."});
  cases.push_back({"same version", update("1.0.0", fresh),
                   "This update is version 1.0.0, which is not newer than the version running "
                   "here (1.0.0). It was not installed."});
  {
    auto m = update("1.0.1", fresh);
    auto& manifest = member(m, "update_manifest.txt").content;
    // Both versions are five characters long, so the manifest still reads as a valid, newer one
    // and only the signature can give the change away.
    manifest.replace(manifest.find("1.0.1"), 5, "9.0.0");
    cases.push_back({"manifest edited after signing", m, NOT_SIGNED});
  }
  {
    auto m = update("1.0.1", fresh);
    // The manifest and its signature are untouched, so the signature check passes and the file's
    // hash has to catch this.
    member(m, "KOVADesktop").content = stand_in("evil").toStdString();
    cases.push_back({"file not matching its hash", m,
                     "KOVADesktop in the update does not match the signed manifest."});
  }
  {
    auto m = update("1.0.1", fresh);
    m.pop_back();
    cases.push_back({"unsigned", m, "The update archive is missing KOVADesktop.sig."});
  }
  {
    auto m = update("1.0.1", fresh);
    // A correct signature of this very manifest, made with the second key; the message is the same
    // as for an edited manifest.
    member(m, "KOVADesktop.sig").content =
        test::ed25519_sign(_other_key, member(m, "update_manifest.txt").content);
    cases.push_back({"signed by another key", m, NOT_SIGNED});
  }
  for (const auto& c : cases) {
    serve(c.members);
    EXPECT_EQ(stage_error(), c.error) << c.what;
    // A refusal must also remove its work folder, or the next case would find it here.
    EXPECT_TRUE(runs().isEmpty()) << c.what;
  }

  // Over the size bound: refused while it arrives, and never written whole.
  auto big = update("1.0.1", fresh + QByteArray(3 * 1024 * 1024, '#'));
  serve(big);
  DownloadOptions bounded;
  // 1,048,576 bytes, against an executable padded with 3,145,728 bytes.
  bounded.max_bytes = 1024 * 1024;
  // Holds the last byte count reported. It stays 0 if the refusal comes before any progress call,
  // which passes too.
  long long most = 0;
  EXPECT_EQ(stage_error(bounded, {}, [&](long long done, long long) { most = done; }),
            "The update is larger than the 1 MB this till accepts; it was not downloaded.");
  EXPECT_LE(most, bounded.max_bytes);
  EXPECT_TRUE(runs().isEmpty());

  // A first address over plain http is never contacted, even to 127.0.0.1.
  serve(update("1.0.1", fresh));
  // The earlier cases have already made requests, so the count is compared with this value and not
  // with zero.
  const int before = _server->requests;
  const std::string http = _server->url("http");
  EXPECT_EQ(stage_error({}, http),
            "The update address must start with https:// (" + http + "); it was not contacted.");
  EXPECT_EQ(_server->requests, before);
  EXPECT_TRUE(runs().isEmpty());

  expect_old_installed("after every refusal");
  EXPECT_FALSE(QFile::exists(_record));
}

TEST_F(UpdateHandover, AFailedCopyLeavesTheOldFilesAndStartsTheOldTillAgain) {
  serve(update("1.0.1", stand_in("new")));
  const Staged staged = stage();
  // The manifest is placed first; the executable then cannot be copied.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(staged.files_dir()) + "/KOVADesktop"));
  // Staging has already checked the files, so only the script meets the missing one, after the
  // manifest is in place. That forces it to undo a half-finished swap.
  staged.apply_and_restart();
  end_till();
  // A lone "old" shows that the new executable never ran.
  ASSERT_TRUE(wait_until([&] { return read(_record) == "old\n"; })) << read(_record).toStdString();
  expect_old_installed("after the failed copy");
  EXPECT_EQ(take_update_note(note().toStdString()).value_or("no note"),
            "The update could not be installed (a new file could not be copied), so the version "
            "installed before was started again.");
  // Taking the note removes it, so the till shows it once.
  EXPECT_FALSE(QFile::exists(note()));
}

TEST_F(UpdateHandover, ANewTillThatStopsAtOnceIsRolledBackAndTheOldOneStarted) {
  serve(update("1.0.1", broken_stand_in()));
  const Staged staged = stage();
  staged.apply_and_restart();
  end_till();
  // The order proves that the new till was really started before the old one came back.
  ASSERT_TRUE(wait_until([&] { return read(_record) == "broken\nold\n"; }))
      << read(_record).toStdString();
  // Checked without waiting: the files must be back, and the script's own copies gone, before the
  // old till starts and writes its line.
  expect_old_installed("after the rollback");
  struct stat st {};
  ASSERT_EQ(::stat(note().toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the note is open to others";
  EXPECT_EQ(take_update_note(note().toStdString()).value_or("no note"),
            "The update could not be installed (the new version stopped as soon as it started), "
            "so the version installed before was started again.");
}

TEST_F(UpdateHandover, TheSigningScriptMakesAnUpdateTheTillTakes) {
  const QString folder = _dir.filePath("release");
  QDir(_dir.path()).mkpath("release");
  const QByteArray fresh = stand_in("new");
  ASSERT_TRUE(write(folder + "/KOVADesktop", fresh, true));
  ASSERT_TRUE(write(folder + "/KOVADesktop.manifest", "new manifest"));
  const QString script = QString(KOVA_SOURCE_DIR) + "/scripts/sign_update.sh";
  QProcess sign;
  sign.start("/bin/sh", {script, QString::fromStdString(_maker_key), "1.2.0", folder});
  ASSERT_TRUE(sign.waitForFinished(20000));
  ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
  const std::string manifest = read(folder + "/update_manifest.txt").toStdString();
  // The script and the test helper build the manifest separately, so equal text shows that the
  // other tests use the format the script really writes.
  EXPECT_EQ(manifest, test::update_manifest("1.2.0", {{"KOVADesktop", fresh.toStdString()},
                                                      {"KOVADesktop.manifest", "new manifest"}}));
  // These members sit at the top of the archive, without the folder that update() puts in front;
  // staging accepts both layouts.
  std::vector<test::ZipMember> members;
  for (const char* name :
       {"KOVADesktop", "KOVADesktop.manifest", "update_manifest.txt", "KOVADesktop.sig"})
    members.push_back({name, read(folder + "/" + name).toStdString()});
  serve(members);
  const Staged staged = stage();
  EXPECT_EQ(read(QString::fromStdString(staged.files_dir()) + "/KOVADesktop"), fresh);
  // This update is never applied, so it is given up here instead of being handed to the script.
  staged.discard();

  QProcess refused;
  // The key and folder are those that worked above, so only the version can be the reason for the
  // refusal.
  refused.start("/bin/sh", {script, QString::fromStdString(_maker_key), "1.2-beta", folder});
  ASSERT_TRUE(refused.waitForFinished(20000));
  EXPECT_EQ(refused.exitCode(), 2);
}

TEST_F(UpdateHandover, AnUntrustedCertificateIsNotAnUpdateServer) {
  serve(update("1.0.1", stand_in("new")));
  std::string error;
  try {
    // Built without stage(), so no ca_file is given and the test's certificate leads to no
    // authority the system knows. Only the start of the message is compared, as the rest gives the
    // particular reason.
    Updater(platform()).prepare_and_stage(_server->url());
  } catch (const UpdateError& e) {
    error = e.what();
  }
  EXPECT_EQ(error.rfind("Could not reach the update server: ", 0), 0u) << error;
}

TEST(UpdateScratchFolder, IsMadePrivateAndALinkInItsPlaceIsRefused) {
  QTemporaryDir dir;
  PosixUpdatePlatform::Options o;
  o.temp_dir = dir.path().toStdString();
  PosixUpdatePlatform platform(o);
  // The folder exists beforehand and is opened to everyone by chmod, whose mode the umask does not
  // cut, so the 0700 found below must come from scratch_root().
  ASSERT_TRUE(QDir(dir.path()).mkdir("kova_update"));
  ::chmod(dir.filePath("kova_update").toUtf8().constData(), 0777);
  EXPECT_EQ(platform.scratch_root(), dir.filePath("kova_update").toStdString());
  struct stat st {};
  ASSERT_EQ(::stat(dir.filePath("kova_update").toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  QTemporaryDir other;
  PosixUpdatePlatform::Options linked;
  linked.temp_dir = other.path().toStdString();
  // The link leads to an existing folder, so it is refused for being a link and not for a missing
  // target.
  ASSERT_TRUE(QFile::link(dir.path(), other.filePath("kova_update")));
  EXPECT_THROW(PosixUpdatePlatform(linked).scratch_root(), UpdateError);
}

}  // namespace
}  // namespace kova
