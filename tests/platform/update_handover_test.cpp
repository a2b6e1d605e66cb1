// Self-update on this system end to end: an archive signed with a test key is served over
// HTTPS by a loopback server with a test certificate, staged into a private work folder,
// and handed to the sh script, which waits for the "running" till to exit, swaps the
// files of a fake installed folder and starts the new executable (which records that it
// ran). Unsigned or wrongly signed archives never get that far.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <thread>

#include "core/updater.h"
#include "platform/posix_update_platform.h"
#include "support/update_fixtures.h"

namespace kova {
namespace {

bool write(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    return false;
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
  return true;
}

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Waits until `path` holds `text`, up to `ms` milliseconds.
bool wait_for_content(const QString& path, const QByteArray& text, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    if (read(path) == text) return true;
    QThread::msleep(50);
  }
  return false;
}

class HttpsArchiveServer {
 public:
  HttpsArchiveServer(const std::string& cert, const std::string& key)
      : _server(cert.c_str(), key.c_str()) {
    _server.Get("/KOVADesktop_update.zip", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/zip");
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttpsArchiveServer() {
    _server.stop();
    _thread.join();
  }
  bool valid() const { return _server.is_valid() && _port > 0; }
  std::string url() const {
    return "https://127.0.0.1:" + std::to_string(_port) + "/KOVADesktop_update.zip";
  }
  std::string body;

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
    _other_key = test::make_ed25519_key(root, "other", _other_pem);
    ASSERT_FALSE(_maker_key.empty());
    ASSERT_TRUE(test::make_loopback_certificate(root, _cert, _key));
    _server = std::make_unique<HttpsArchiveServer>(_cert, _key);
    ASSERT_TRUE(_server->valid());
    QDir(_dir.path()).mkpath("app");
    QDir(_dir.path()).mkpath("tmp");
    _record = _dir.filePath("ran.txt");
    ASSERT_TRUE(write(app("KOVADesktop"), stand_in("old"), true));
    ASSERT_TRUE(write(app("KOVADesktop.manifest"), "old manifest"));
    _till.start("sleep", {"60"});
    ASSERT_TRUE(_till.waitForStarted(5000));
  }
  void TearDown() override {
    if (_till.state() != QProcess::NotRunning) {
      _till.kill();
      _till.waitForFinished(5000);
    }
  }

  QString app(const QString& name) const { return _dir.filePath("app/" + name); }
  QByteArray stand_in(const QByteArray& version) const {
    return "#!/bin/sh\necho " + version + " >> '" + _record.toUtf8() + "'\n";
  }
  std::shared_ptr<PosixUpdatePlatform> platform(const std::string& public_pem) {
    PosixUpdatePlatform::Options o;
    o.public_key_pem = public_pem;
    o.running_executable = app("KOVADesktop").toStdString();
    o.temp_dir = _dir.filePath("tmp").toStdString();
    o.wait_for_pid = static_cast<pid_t>(_till.processId());
    return std::make_shared<PosixUpdatePlatform>(o);
  }
  void serve(const QByteArray& exe, const std::string& signature) {
    std::vector<test::ZipMember> members{{"KOVADesktop/KOVADesktop", exe.toStdString()},
                                         {"KOVADesktop/KOVADesktop.manifest", "new manifest"}};
    if (!signature.empty()) members.push_back({"KOVADesktop/KOVADesktop.sig", signature});
    const std::string path = _dir.filePath("served.zip").toStdString();
    ASSERT_TRUE(test::write_zip(path, members));
    _server->body = read(QString::fromStdString(path)).toStdString();
  }
  Staged stage(const std::string& public_pem) {
    DownloadOptions options;
    options.ca_file = _cert;  // certificates are still checked, against the test's own
    return Updater(platform(public_pem)).prepare_and_stage(_server->url(), {}, options);
  }
  std::string stage_error(const std::string& public_pem) {
    try {
      stage(public_pem);
    } catch (const UpdateError& e) {
      return e.what();
    }
    return "no UpdateError";
  }
  void end_till() {
    _till.kill();
    ASSERT_TRUE(_till.waitForFinished(5000));
  }

  QTemporaryDir _dir;
  std::string _maker_key, _maker_pem, _other_key, _other_pem, _cert, _key;
  std::unique_ptr<HttpsArchiveServer> _server;
  QString _record;
  QProcess _till;  // stands in for the running till
};

TEST_F(UpdateHandover, ScriptWaitsForTheTillThenSwapsBothFilesAndStartsTheNewOne) {
  const QByteArray fresh = stand_in("new");
  serve(fresh, test::ed25519_sign(_maker_key, fresh.toStdString()));
  const Staged staged = stage(_maker_pem);
  const QString files = QString::fromStdString(staged.files_dir());
  struct stat st {};
  ASSERT_EQ(::stat(_dir.filePath("tmp/kova_update").toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the scratch folder is open to others";

  staged.apply_and_restart();
  QThread::msleep(1200);
  EXPECT_EQ(read(app("KOVADesktop")), stand_in("old")) << "files swapped while the till still ran";
  end_till();
  ASSERT_TRUE(wait_for_content(_record, "new\n", 10000)) << read(_record).toStdString();
  EXPECT_EQ(read(app("KOVADesktop")), fresh);
  EXPECT_EQ(read(app("KOVADesktop.manifest")), "new manifest");
  // The script clears the extracted files after starting the new till.
  for (int i = 0; i < 100 && QDir(files).exists(); ++i) QThread::msleep(50);
  EXPECT_FALSE(QDir(files).exists()) << "the extracted files stay behind";
  EXPECT_TRUE(QFile::exists(QString::fromStdString(staged.work_dir()) + "/kova_apply_update.sh"));
}

TEST_F(UpdateHandover, FailedCopyStartsTheInstalledVersionAgain) {
  const QByteArray fresh = stand_in("new");
  serve(fresh, test::ed25519_sign(_maker_key, fresh.toStdString()));
  const Staged staged = stage(_maker_pem);
  ASSERT_TRUE(QFile::remove(QString::fromStdString(staged.files_dir()) + "/KOVADesktop"));
  staged.apply_and_restart();
  end_till();
  ASSERT_TRUE(wait_for_content(_record, "old\n", 10000)) << read(_record).toStdString();
  EXPECT_EQ(read(app("KOVADesktop")), stand_in("old"));
  EXPECT_EQ(read(app("KOVADesktop.manifest")), "old manifest");
}

TEST_F(UpdateHandover, UpdatesWithoutTheMakersSignatureAreRefused) {
  const QByteArray fresh = stand_in("new");
  struct Case {
    const char* what;
    std::string signature;
    QByteArray served_exe;
  } cases[] = {
      {"unsigned", "", fresh},
      {"signed by another key", test::ed25519_sign(_other_key, fresh.toStdString()), fresh},
      {"changed after signing", test::ed25519_sign(_maker_key, fresh.toStdString()),
       stand_in("evil")},
  };
  for (const auto& c : cases) {
    serve(c.served_exe, c.signature);
    const std::string error = stage_error(_maker_pem);
    if (c.signature.empty()) {
      EXPECT_EQ(error, "The update archive is missing KOVADesktop.sig.") << c.what;
    } else {
      EXPECT_EQ(error, "The update is not signed by the expected publisher.") << c.what;
    }
    EXPECT_TRUE(QDir(_dir.filePath("tmp/kova_update"))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty())
        << c.what;
  }
  EXPECT_EQ(read(app("KOVADesktop")), stand_in("old"));
  EXPECT_FALSE(QFile::exists(_record));
}

TEST_F(UpdateHandover, AnUntrustedCertificateIsNotAnUpdateServer) {
  const QByteArray fresh = stand_in("new");
  serve(fresh, test::ed25519_sign(_maker_key, fresh.toStdString()));
  std::string error;
  try {
    Updater(platform(_maker_pem)).prepare_and_stage(_server->url());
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
  ASSERT_TRUE(QDir(dir.path()).mkdir("kova_update"));
  ::chmod(dir.filePath("kova_update").toUtf8().constData(), 0777);
  EXPECT_EQ(platform.scratch_root(), dir.filePath("kova_update").toStdString());
  struct stat st {};
  ASSERT_EQ(::stat(dir.filePath("kova_update").toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  QTemporaryDir other;
  PosixUpdatePlatform::Options linked;
  linked.temp_dir = other.path().toStdString();
  ASSERT_TRUE(QFile::link(dir.path(), other.filePath("kova_update")));
  EXPECT_THROW(PosixUpdatePlatform(linked).scratch_root(), UpdateError);
}

}  // namespace
}  // namespace kova
