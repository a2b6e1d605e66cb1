#include "core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <io.h>
#define KOVA_FSYNC _commit
#else
#include <unistd.h>
#define KOVA_FSYNC fsync
#endif

namespace kova {

std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool write_file_atomically(const std::string& path, const std::string& content, bool owner_only) {
  namespace fs = std::filesystem;
  std::random_device rd;
  const std::string tmp = path + ".tmp" + std::to_string(rd() % 1000000);
  const int mode = owner_only ? 0600 : 0644;
#ifdef _WIN32
  const int fd = ::_open(tmp.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
#endif
  if (fd < 0) return false;
  bool ok = true;
#ifndef _WIN32
  if (owner_only && ::fchmod(fd, 0600) != 0) ok = false;
#endif
  size_t done = 0;
  while (ok && done < content.size()) {
    const auto n = ::write(fd, content.data() + done, static_cast<unsigned>(content.size() - done));
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && KOVA_FSYNC(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  std::error_code ec;
  if (ok) {
    fs::rename(tmp, path, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove(tmp, ec);
    return false;
  }
#ifndef _WIN32
  // Make the rename itself durable.
  const std::string dir = fs::path(path).parent_path().string();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
#endif
  (void)mode;
  return true;
}

}  // namespace kova
