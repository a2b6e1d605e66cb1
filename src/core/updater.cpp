/*
 * Stages an update and hands it over, leaving everything system-specific to an UpdatePlatform. An
 * Updater takes its platform once, at construction, either from the caller or from the
 * mutex-guarded global that install_update_platform fills, so that call must come first when no
 * platform is passed. prepare_and_stage runs download, extraction, signature check and manifest
 * check in that order and returns a Staged. The caller then ends with either apply_and_restart or
 * discard, because a Staged does not delete its folder when destroyed.
 */
#include "core/updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <mutex>

#include "core/app_version.h"
#include "core/update_archive.h"
#include "core/update_manifest.h"
#include "core/update_manifest_check.h"
#include "core/update_platform.h"

namespace kova {
namespace {

std::mutex platform_lock;
std::shared_ptr<UpdatePlatform> platform_instance;

const char* const NOT_INSTALLED =
    "Auto-update only applies to the installed build, not a development run.";

// An empty path has to be skipped: QDir treats it as the current directory, which would then be
// deleted with all its contents.
void remove_tree(const std::string& path) {
  if (!path.empty()) QDir(QString::fromStdString(path)).removeRecursively();
}

}  // namespace

void install_update_platform(std::shared_ptr<UpdatePlatform> platform) {
  std::lock_guard<std::mutex> guard(platform_lock);
  platform_instance = std::move(platform);
}

// Returns a shared copy made under the lock, so a caller's platform stays alive even if another
// one is installed meanwhile.
std::shared_ptr<UpdatePlatform> installed_update_platform() {
  std::lock_guard<std::mutex> guard(platform_lock);
  return platform_instance;
}

// Both files must exist: for the name "KOVADesktop", a regular file of that name and
// "KOVADesktop.manifest" in the same folder. Empty arguments count as not installed.
bool is_installed_build(const std::string& executable_path, const std::string& exe_name) {
  if (executable_path.empty() || exe_name.empty()) return false;
  const QFileInfo exe(QString::fromStdString(executable_path));
  if (exe.fileName() != QString::fromStdString(exe_name) || !exe.isFile()) return false;
  return QFileInfo(exe.dir().filePath(exe.fileName() + MANIFEST_SUFFIX)).isFile();
}

Staged::Staged(std::string work_dir, std::string files_dir,
               std::shared_ptr<UpdatePlatform> platform, std::string app_dir)
    : _work_dir(std::move(work_dir)),
      _files_dir(std::move(files_dir)),
      _platform(std::move(platform)),
      _app_dir(std::move(app_dir)) {}

// Needs a non-null platform, which prepare_and_stage ensures. The arguments are all strings and go
// in the order work, app, files, unlike the constructor's, so a swap would still compile.
void Staged::apply_and_restart() const {
  _platform->start_handover(_work_dir, _app_dir, _files_dir);
}

void Staged::discard() const { remove_tree(_work_dir); }

Updater::Updater(std::shared_ptr<UpdatePlatform> platform)
    : running_version(app_version()),
      _platform(platform ? std::move(platform) : installed_update_platform()) {}

// Without a platform this is false, and that check is what lets prepare_and_stage use _platform
// without testing it again.
bool Updater::is_frozen() const {
  return _platform != nullptr &&
         is_installed_build(_platform->running_executable(), _platform->exe_name());
}

std::string Updater::app_dir() const {
  if (!_platform) return {};
  return QFileInfo(QString::fromStdString(_platform->running_executable()))
      .absolutePath()
      .toStdString();
}

std::string Updater::exe_name() const { return _platform ? _platform->exe_name() : std::string(); }

std::vector<std::string> Updater::install_files() const { return {exe_name(), manifest_name()}; }

std::vector<std::string> Updater::required_files() const {
  std::vector<std::string> files = install_files();
  files.push_back(UPDATE_MANIFEST_NAME);
  if (_platform) {
    for (auto& extra : _platform->extra_files()) files.push_back(extra);
  }
  return files;
}

Staged Updater::prepare_and_stage(const std::string& url, const UpdateProgress& progress,
                                  const DownloadOptions& options,
                                  long long max_extracted_bytes) const {
  if (!is_frozen()) throw UpdateError(NOT_INSTALLED);
  const QString root = QString::fromStdString(_platform->scratch_root());
  // A fresh folder of our own per attempt (owner-only where the system has permissions).
  QTemporaryDir work(QDir(root).filePath("run_XXXXXX"));
  if (!work.isValid())
    throw UpdateError("Could not save the update: " + work.errorString().toStdString());
  // The folder must outlive this function, since the returned Staged refers to it by path. From
  // here on the catch blocks do the clean-up.
  work.setAutoRemove(false);
  const std::string work_dir = work.path().toStdString();
  try {
    const std::string zip_path = QDir(work.path()).filePath("update.zip").toStdString();
    download(url, zip_path, progress, options);
    const QString files = QDir(work.path()).filePath("files");
    if (!QDir().mkpath(files))
      throw UpdateError("Could not save the update: cannot create " + files.toStdString());
    extract_update_files(zip_path, files.toStdString(), required_files(), max_extracted_bytes);
    const QString exe = QDir(files).filePath(QString::fromStdString(exe_name()));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    // The signature first: nothing the manifest says counts before the maker is known.
    _platform->verify_publisher(files.toStdString());
    // Only the installed files are passed here, not the signature or the update manifest itself.
    check_update_manifest(files.toStdString(), install_files(), running_version);
    QFile::remove(QString::fromStdString(zip_path));
    return Staged(work_dir, files.toStdString(), _platform, app_dir());
  } catch (const UpdateError&) {
    remove_tree(work_dir);
    throw;
  } catch (const std::exception& e) {
    remove_tree(work_dir);
    // Other standard exceptions, such as a failed allocation, become UpdateError too, so callers
    // have one type to catch.
    throw UpdateError(e.what());
  }
}

}  // namespace kova
