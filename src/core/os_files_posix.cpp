// File operations on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <cerrno>
#include <cstdio>

#include "core/os_files.h"

namespace kova::os {
namespace {

// Reads errno, so it has to run straight after the failed call, before another call can overwrite
// it.
std::error_code last_error() { return {errno, std::generic_category()}; }

// write may take fewer bytes than asked, hence the loop: of 10 bytes with 4 accepted, done is 4
// and the next call sends the other 6. On false, errno holds the cause.
bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so EIO is put there; otherwise last_error() could
      // report success for a short file.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The starting folder is depth 0. A folder found at depth 8 is tightened itself but not entered,
// which bounds the recursion and the descriptors held open, one per level.
constexpr int DEEPEST_FOLDER = 8;

// Owner-only access for the entry `fd` stands for when it is this user's; its type is returned.
mode_t tighten(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  const bool ours = st.st_uid == ::geteuid();
  // 077 covers the group and other bits. A file keeps only its owner's bits, so 0644 becomes 0600
  // and 0755 becomes 0700.
  if (ours && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) (void)::fchmod(fd, st.st_mode & 0700);
  if (ours && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0) (void)::fchmod(fd, 0700);
  // Another user's entry reports 0, which is no file type, so the caller never descends into a
  // folder this user does not own.
  return ours ? (st.st_mode & S_IFMT) : 0;
}

// Goes through the folder open at `folder_fd` (which it closes), depth first.
void tighten_below(int folder_fd, int depth) {
  // On success the descriptor belongs to the DIR and closedir releases it; on failure it is still
  // ours to close.
  DIR* dir = ::fdopendir(folder_fd);
  if (dir == nullptr) {
    ::close(folder_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // O_NOFOLLOW: a link is left alone; O_NONBLOCK: a pipe someone left here never blocks.
    const int fd = ::openat(::dirfd(dir), name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    // Each descriptor is closed once: by the recursive call when it is entered, otherwise in the
    // else branch.
    if (tighten(fd) == S_IFDIR && depth < DEEPEST_FOLDER) {
      tighten_below(fd, depth + 1);
    } else {
      ::close(fd);
    }
  }
  ::closedir(dir);
}

}  // namespace

std::string prepare_private_file(const std::string& path) {
  // O_EXCL tells a new file from an existing one. Only the existing one is opened again, without
  // O_CREAT, and the checks below then use the descriptor, so the file checked is the file
  // changed.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST)
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return errno == ELOOP ? path + " is a link" : path + ": " + last_error().message();
  }
  struct stat st {};
  std::string reason;
  if (::fstat(fd, &st) != 0) {
    reason = last_error().message();
  } else if (!S_ISREG(st.st_mode)) {
    reason = path + " is not a file";
  } else if (st.st_uid != ::geteuid()) {
    reason = path + " belongs to another user";
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
    reason = last_error().message();
  }
  ::close(fd);
  return reason;
}

void make_contents_private(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) tighten_below(fd, 0);
}

std::error_code write_new_file(const std::string& path, const std::string& bytes, bool owner_only) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        owner_only ? 0600 : 0644);
  if (fd < 0) return last_error();
  std::error_code ec;
  // The mode given to open is narrowed by the umask; fchmod sets exactly 0600 before any byte is
  // written.
  if (owner_only && ::fchmod(fd, 0600) != 0) ec = last_error();
  if (!ec && !write_all(fd, bytes)) ec = last_error();
  // The contents must be on disk before a caller renames the file into place. The first error is
  // the one kept, and close runs in every case.
  if (!ec && ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

std::error_code replace_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

void sync_folder(const std::string& folder) {
  // An empty folder stands for the current one, as with a bare file name.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string ensure_private_folder(const std::string& folder) {
  // EEXIST does not prove a folder is there, since a file or link gives it too; the open below
  // decides.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return last_error().message();
  // Opened without following a link, then checked and tightened through the same handle.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return errno == ELOOP || errno == ENOTDIR ? folder + " is not a folder"
                                              : last_error().message();
  }
  std::string reason;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    reason = last_error().message();
  } else if (st.st_uid != ::geteuid()) {
    reason = folder + " belongs to another user";
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    reason = last_error().message();
  }
  ::close(fd);
  return reason;
}

std::string user_config_base() {
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  if (!xdg.isEmpty()) return xdg.toStdString();
  return QDir::home().filePath(".config").toStdString();
}

std::string per_user_name(const std::string& name) {
  return name + "-" + std::to_string(::geteuid());
}

}  // namespace kova::os
