// File operations on POSIX systems.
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

std::error_code last_error() { return {errno, std::generic_category()}; }

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::error_code write_new_file(const std::string& path, const std::string& bytes, bool owner_only) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        owner_only ? 0600 : 0644);
  if (fd < 0) return last_error();
  std::error_code ec;
  if (owner_only && ::fchmod(fd, 0600) != 0) ec = last_error();
  if (!ec && !write_all(fd, bytes)) ec = last_error();
  if (!ec && ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  return ec;
}

std::error_code replace_file(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string ensure_private_folder(const std::string& folder) {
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
