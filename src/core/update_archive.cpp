/*
 * Unpacks an update in two passes over the zip. The first reads each member to its end, testing
 * its data, adding up its bytes and noting its index under its base name; the second writes out
 * the required files by those indexes. Both use one piecewise reader, which hands the data to a
 * callback that can stop it. A corrupt, oversized or incomplete archive is therefore refused
 * before any output file is opened, while an error during the second pass leaves the files already
 * written.
 */
#include "core/update_archive.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <map>
#include <memory>

#include "core/update_error.h"
#include "rules/number_format.h"

namespace kova {
namespace {

constexpr zip_uint64_t READ_PIECE = 65536;

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct MemberCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string base_name(const std::string& name) {
  const auto cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool is_directory(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Reads the whole member, handing each piece to `sink`; false when the data or its
// checksum is bad (libzip checks the CRC when the last byte has been read).
template <class Sink>
bool read_member(zip_t* archive, zip_uint64_t index, Sink sink) {
  // A member that cannot be opened and a sink that returns false both end in false, so the callers
  // keep flags of their own to tell the causes apart.
  std::unique_ptr<zip_file_t, MemberCloser> member(zip_fopen_index(archive, index, 0));
  if (!member) return false;
  std::string buffer(READ_PIECE, '\0');
  while (true) {
    const zip_int64_t n = zip_fread(member.get(), buffer.data(), READ_PIECE);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!sink(buffer.data(), n)) return false;
  }
}

}  // namespace

void extract_update_files(const std::string& zip_path, const std::string& dest_dir,
                          const std::vector<std::string>& required, long long max_total_bytes) {
  int open_error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(zip_path.c_str(), ZIP_RDONLY, &open_error));
  if (!archive) throw UpdateError("The update archive is not a valid zip file.");
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) throw UpdateError("The update archive is not a valid zip file.");

  std::map<std::string, zip_uint64_t> by_base;
  long long unpacked = 0;
  bool too_large = false;
  // The sum runs across all members, not per member, and reading stops within one 64 KB piece of
  // passing the limit.
  const auto count_bytes = [&](const char*, zip_int64_t n) {
    unpacked += n;
    too_large = unpacked > max_total_bytes;
    return !too_large;
  };
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
    const std::string name = raw != nullptr ? raw : "";
    const bool ok = read_member(archive.get(), i, count_bytes);
    // Tested before ok, because stopping at the limit also makes read_member return false and
    // would be reported as corruption.
    if (too_large) {
      // Rounds up to whole megabytes: a limit of exactly 512 MB shows 512, and one byte more shows
      // 513.
      throw UpdateError("The update unpacks to more than the " +
                        format_grouped_int((max_total_bytes + (1 << 20) - 1) >> 20) +
                        " MB this till accepts; it was not installed.");
    }
    if (!ok) throw UpdateError("The update archive is corrupt (bad file: " + name + ").");
    if (is_directory(name)) continue;
    by_base.emplace(base_name(name), i);  // the first of a name stays
  }

  std::string missing;
  for (const auto& file : required) {
    if (by_base.count(file) == 0) missing += (missing.empty() ? "" : ", ") + file;
  }
  if (!missing.empty()) throw UpdateError("The update archive is missing " + missing + ".");

  for (const auto& file : required) {
    QFile out(QDir(QString::fromStdString(dest_dir)).filePath(QString::fromStdString(file)));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      throw UpdateError("Could not save the update: " + out.errorString().toStdString());
    }
    bool write_failed = false;
    // The flag separates a failed write to disk from bad data in the archive, as each has its own
    // message.
    const bool ok = read_member(archive.get(), by_base[file], [&](const char* data, zip_int64_t n) {
      write_failed = out.write(data, n) != n;
      return !write_failed;
    });
    if (write_failed)
      throw UpdateError("Could not save the update: " + out.errorString().toStdString());
    if (!ok) throw UpdateError("The update archive is corrupt (bad file: " + file + ").");
  }
}

}  // namespace kova
