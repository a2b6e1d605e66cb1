/*
 * Reads a whole file in one go, and replaces one by writing a randomly named copy beside it and
 * renaming that copy over the target. Writer and clean-up share the temporary mark: names are
 * built as path, mark, dot and suffix, and the clean-up matches the same pattern, so a change to
 * one needs the other. Failures come back as empty results or reason strings.
 */
#include "core/text_file.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/os_files.h"

namespace kova {
namespace {

constexpr const char* TEMP_MARK = ".tmp";

// 16 hex digits from the system's random source, mixed with a process-wide counter so two
// writers in one process never draw the same name even from a weak source.
std::string random_suffix() {
  static std::atomic<unsigned long long> counter{0};
  std::random_device rd;
  unsigned long long value = (static_cast<unsigned long long>(rd()) << 32) ^ rd();
  value ^= ++counter * 0x9E3779B97F4A7C15ull;
  static const char* digits = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, lowest four bits first, so leading zeros stay and the suffix is 16
  // characters long.
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 15];
  return out;
}

}  // namespace

// An empty file gives an empty string, not nullopt, so callers can tell it from a missing one.
std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::string write_file_atomically_or_reason(const std::string& path, const std::string& content,
                                            const AtomicWriteOptions& options) {
  namespace fs = std::filesystem;
  std::error_code removed;
  std::string tmp;
  std::error_code ec;
  for (int attempt = 0; attempt < 8; ++attempt) {
    tmp = path + TEMP_MARK + "." + random_suffix();
    ec = os::write_new_file(tmp, content, options.owner_only);
    // Only a name already taken is worth another draw; success and every other error end the loop.
    if (ec != std::errc::file_exists) break;
  }
  if (ec) {
    // After eight taken names the file at `tmp` belongs to another writer, so it must not be
    // deleted here.
    if (ec != std::errc::file_exists) fs::remove(tmp, removed);
    return ec.message();
  }
  if (options.before_replace) {
    try {
      options.before_replace();
    } catch (const std::exception& e) {
      fs::remove(tmp, removed);
      return e.what();
    } catch (...) {
      fs::remove(tmp, removed);
      return "the write was abandoned";
    }
  }
  ec = os::replace_file(tmp, path);
  if (ec) {
    fs::remove(tmp, removed);
    return ec.message();
  }
  // The new content is already in place by now, so the result of this call does not change the
  // answer.
  os::sync_folder(fs::u8path(path).parent_path().u8string());
  return {};
}

bool write_file_atomically(const std::string& path, const std::string& content, bool owner_only) {
  AtomicWriteOptions options;
  options.owner_only = owner_only;
  return write_file_atomically_or_reason(path, content, options).empty();
}

// Cannot tell a leftover from a write in progress, so call it while nothing is writing `path`.
void remove_temporary_copies(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target = fs::u8path(path);
  const std::string prefix = target.filename().u8string() + TEMP_MARK;
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().u8string();
    if (name.rfind(prefix, 0) != 0) continue;
    // For "a.json" this accepts "a.json.tmp" and "a.json.tmp.1f", but leaves "a.json.tmpl" alone.
    if (name.size() != prefix.size() && name[prefix.size()] != '.') continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

}  // namespace kova
