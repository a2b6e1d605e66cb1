#pragma once
// Streams the update archive from the maker's update server to a file over https, reporting
// progress after every chunk, never taking more than a bounded size. Failures throw
// UpdateError with the operator's message.
#include <cstddef>
#include <functional>
#include <string>

namespace kova {

inline constexpr std::size_t DOWNLOAD_CHUNK = 262144;
inline constexpr double DOWNLOAD_CONNECT_TIMEOUT_S = 10;
inline constexpr double DOWNLOAD_READ_TIMEOUT_S = 120;
inline constexpr long long MEBIBYTE = 1024LL * 1024LL;
inline constexpr long long DEFAULT_UPDATE_MAX_DOWNLOAD_BYTES = 256 * MEBIBYTE;

// (bytes downloaded so far, total bytes); total is 0 when the server sent no length.
using UpdateProgress = std::function<void(long long, long long)>;

struct DownloadOptions {
  double connect_timeout_s = DOWNLOAD_CONNECT_TIMEOUT_S;
  double read_timeout_s = DOWNLOAD_READ_TIMEOUT_S;  // longest silence while reading
  // Extra certificate authorities to trust (a PEM file); empty trusts the system's only.
  // Certificates are always verified.
  std::string ca_file;
  // The largest archive taken: a longer body is refused as soon as it passes this bound (at
  // once when the announced length is larger), and the part written is removed.
  long long max_bytes = DEFAULT_UPDATE_MAX_DOWNLOAD_BYTES;
  // The address must start with https://. For development and tests only, this also lets
  // an address start with http://127.0.0.1 (no other host, and redirects stay https-only).
  bool allow_loopback_http = false;
};

// Returns `dest_path` once the whole body is in it.
std::string download(const std::string& url, const std::string& dest_path,
                     const UpdateProgress& progress = {}, const DownloadOptions& options = {});

}  // namespace kova
