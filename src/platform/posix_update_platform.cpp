/*
 * Supplies the updater with a private scratch folder, the signature check and the launch of the
 * hand-over script on POSIX systems. Options replaces the defaults for key, paths, process id and
 * timing; an empty or zero value there is resolved when it is used. The updater calls scratch_root
 * before downloading, verify_publisher on the unpacked files, and start_handover last, after which
 * this process is expected to exit.
 */
#include "platform/posix_update_platform.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): POSIX sigprocmask and sigset_t live here
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/text_file.h"
#include "core/update_error.h"
#include "core/update_manifest.h"
#include "core/update_note.h"
#include "core/update_scripts.h"
#include "core/update_signature.h"
#include "platform/system_update_platform.h"

extern char** environ;

namespace kova {

const char* const MAKER_UPDATE_PUBLIC_KEY =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAvY51857bLzlblftugyfWtIAtW5SVsGqgiUGl3/j4hcQ=\n"
    "-----END PUBLIC KEY-----\n";

namespace {

constexpr const char* NOT_SIGNED = "The update is not signed by the expected publisher.";

}  // namespace

std::shared_ptr<UpdatePlatform> make_system_update_platform() {
  return std::make_shared<PosixUpdatePlatform>();
}

PosixUpdatePlatform::PosixUpdatePlatform() : PosixUpdatePlatform(Options{}) {}

PosixUpdatePlatform::PosixUpdatePlatform(Options options) : _options(std::move(options)) {}

std::string PosixUpdatePlatform::running_executable() const {
  if (!_options.running_executable.empty()) return _options.running_executable;
  return QCoreApplication::applicationFilePath().toStdString();
}

// The result of mkdir is not examined, since the folder usually exists from an earlier run; lstat
// reports the case where it is still absent.
std::string PosixUpdatePlatform::scratch_root() const {
  const QString temp =
      _options.temp_dir.empty() ? QDir::tempPath() : QString::fromStdString(_options.temp_dir);
  const std::string root = QDir(temp).filePath("kova_update").toStdString();
  ::mkdir(root.c_str(), 0700);
  // Another user's folder (or a link planted there) could swap the files after they were
  // checked: only a real folder of our own, closed to everyone else, is used.
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it and accept a link to some folder of
  // this user.
  if (::lstat(root.c_str(), &st) != 0) {
    throw UpdateError("Could not save the update: " + root + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    throw UpdateError("Could not save the update: " + root +
                      " is not a private folder of this user.");
  }
  // A folder with mode 0755 gives 0755 & 077 = 055, so it is tightened to 0700; one already at
  // 0700 is left alone.
  if ((st.st_mode & 077) != 0 && ::chmod(root.c_str(), 0700) != 0) {
    throw UpdateError("Could not save the update: " + root + ": " + std::strerror(errno));
  }
  return root;
}

// A missing signature file and a wrong signature give the same error. Only the manifest is signed,
// so the unpacked files are covered once check_update_manifest has compared them with it.
void PosixUpdatePlatform::verify_publisher(const std::string& files_dir) const {
  const QDir dir(QString::fromStdString(files_dir));
  const auto signature = read_text_file(dir.filePath(POSIX_SIGNATURE_NAME).toStdString());
  if (!signature ||
      !ed25519_file_signature_valid(_options.public_key_pem,
                                    dir.filePath(UPDATE_MANIFEST_NAME).toStdString(), *signature)) {
    throw UpdateError(NOT_SIGNED);
  }
}

void PosixUpdatePlatform::start_handover(const std::string& work_dir, const std::string& app_dir,
                                         const std::string& files_dir) const {
  const std::string script =
      QDir(QString::fromStdString(work_dir)).filePath(POSIX_SCRIPT_NAME).toStdString();
  if (!write_file_atomically(script, posix_update_script(), true)) {
    throw UpdateError("Could not write the update script " + script + ".");
  }
  // Taken before the fork, so it is the id of the running application and not of a child.
  const pid_t wait_for = _options.wait_for_pid != 0 ? _options.wait_for_pid : ::getpid();
  const std::string note = _options.note_path.empty() ? update_note_path() : _options.note_path;
  // The first two entries are the shell and its script, so the script sees app_dir as $1,
  // files_dir as $2, and so on up to the start check seconds as $6. The order must match what the
  // script reads.
  std::vector<std::string> args{"/bin/sh",      script,
                                app_dir,        files_dir,
                                POSIX_EXE_NAME, std::to_string(wait_for),
                                note,           std::to_string(_options.start_check_s)};
  // Holds pointers into args, which must not change until execve. Both are built before the fork
  // because a child of a threaded process may only make async-signal-safe calls, which rules out
  // allocating.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  long max_fd = ::sysconf(_SC_OPEN_MAX);
  // sysconf gives -1 when there is no fixed limit; the cap keeps the closing loop below short.
  if (max_fd < 0 || max_fd > 65536) max_fd = 65536;

  // Twice forked: the script runs in a session of its own, is nobody's child here, and
  // inherits none of the till's files.
  const pid_t child = ::fork();
  if (child < 0)
    throw UpdateError(std::string("Could not start the update script: ") + std::strerror(errno));
  if (child == 0) {
    if (::setsid() < 0) ::_exit(127);
    const pid_t grandchild = ::fork();
    // The middle process exits at once, so the waitpid below returns quickly and the orphaned
    // grandchild is adopted by the system.
    if (grandchild != 0) ::_exit(grandchild < 0 ? 127 : 0);
    // Blocked and ignored signals survive execve, so the script would otherwise start with this
    // process's signal settings.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) ::_exit(127);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    for (long fd = 3; fd < max_fd; ++fd) ::close(static_cast<int>(fd));
    ::execve("/bin/sh", argv.data(), environ);
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then repeated. The status tells whether setsid and
  // the second fork worked; it comes from the middle process, not from the script.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw UpdateError("Could not start the update script.");
  }
}

}  // namespace kova
