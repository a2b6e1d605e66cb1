/*
 * Streams one HTTP response body into a file through libcurl and turns each way it can fail into
 * an UpdateError. download() checks the address, opens the file, sets up the handle and blocks in
 * curl_easy_perform, during which curl calls on_body for data and on_progress for the silence
 * check. The callbacks cannot throw through curl, so they record the cause in a shared Transfer
 * and make curl stop. download() then reads those flags before curl's own result code, which says
 * only that a callback ended the transfer.
 */
#include "core/update_download.h"

#include <curl/curl.h>

#include <QFile>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/update_error.h"
#include "rules/number_format.h"

namespace kova {
namespace {

struct Transfer {
  QFile* file = nullptr;
  const UpdateProgress* progress = nullptr;
  CURL* handle = nullptr;
  bool started = false;
  long long total = 0;
  long long done = 0;
  long status = 0;
  std::string file_error;  // set when writing failed
  bool http_error = false;
  std::chrono::steady_clock::duration read_timeout{};
  // Starts at construction, so a slow connection also counts towards the read time-out.
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  curl_off_t last_received = 0;
  bool read_timed_out = false;
  long long max_bytes = 0;
  bool too_large = false;
};

// Ends the transfer when nothing has arrived for the read time-out.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  // Compares for inequality because the counter may also fall, as when a redirect starts a new
  // response. With a 120 s limit, a change at 50 s moves the earliest cut-off to just after 170 s.
  if (received != t->last_received) {
    t->last_received = received;
    t->last_activity = now;
    return 0;
  }
  if (now - t->last_activity > t->read_timeout) {
    t->read_timed_out = true;
    return 1;
  }
  return 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->started) {
    t->started = true;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &t->status);
    // An error page must not reach the file: returning 0 for a non-empty chunk makes curl stop
    // with a write error.
    if (t->status >= 400) {
      t->http_error = true;
      return 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t->total = length > 0 ? static_cast<long long>(length) : 0;
  }
  // Zero equals the size offered here, so curl does not take it as a failure.
  if (n == 0) return 0;
  // Checked before writing, so the file never exceeds the bound: with a bound of 100 and 90 bytes
  // done, a chunk of 16 is refused whole. A bound of 0 or less turns the check off.
  if (t->max_bytes > 0 &&
      (t->total > t->max_bytes || t->done + static_cast<long long>(n) > t->max_bytes)) {
    t->too_large = true;
    return 0;
  }
  if (t->file->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
    t->file_error = t->file->errorString().toStdString();
    return 0;
  }
  t->done += static_cast<long long>(n);
  // An empty callback, the default argument, tests false and is skipped.
  if (*t->progress) (*t->progress)(t->done, t->total);
  return n;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string out = text;
  curl_free(text);
  return out;
}

// The protocols the first request may use: https, or http to 127.0.0.1 when allowed.
const char* first_request_protocols(const std::string& address, bool allow_loopback_http) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (url && curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
    const std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
    if (scheme == "https") return "https";
    if (scheme == "http" && allow_loopback_http &&
        url_part(url.get(), CURLUPART_HOST) == "127.0.0.1")
      return "http,https";
  }
  throw UpdateError("The update address must start with https:// (" + address +
                    "); it was not contacted.");
}

// Rounds up to whole mebibytes: 1048576 bytes give 1 MB, 1048577 give 2 MB.
std::string size_in_mb(long long bytes) {
  return format_grouped_int((bytes + MEBIBYTE - 1) / MEBIBYTE) + " MB";
}

std::string trimmed(const char* text) {
  std::string s = text;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::string download(const std::string& url, const std::string& dest_path,
                     const UpdateProgress& progress, const DownloadOptions& options) {
  global_init();
  // Comes before the file is opened, since opening truncates: a refused address leaves an existing
  // file as it was.
  const char* protocols = first_request_protocols(url, options.allow_loopback_http);
  QFile file(QString::fromStdString(dest_path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw UpdateError("Could not save the update: " + file.errorString().toStdString());
  }
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle)
    throw UpdateError("Could not reach the update server: the HTTP client could not start.");
  CURL* h = handle.get();
  Transfer t;
  t.file = &file;
  t.progress = &progress;
  t.handle = h;
  t.max_bytes = options.max_bytes;
  // Filled by curl during the transfer; a first byte still 0 afterwards means curl wrote no
  // message.
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  // Applies to every redirect, even when the first request was allowed plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options.connect_timeout_s * 1000.0));
  t.read_timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(options.read_timeout_s));
  // Without this curl never calls on_progress and the read time-out has no effect.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(DOWNLOAD_CHUNK));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (!t.file_error.empty()) throw UpdateError("Could not save the update: " + t.file_error);
  // The only failure that deletes the file; after the others a partial one may remain at
  // dest_path.
  if (t.too_large) {
    file.close();
    file.remove();
    throw UpdateError("The update is larger than the " + size_in_mb(options.max_bytes) +
                      " this till accepts; it was not downloaded.");
  }
  std::string detail = error_text[0] != '\0' ? trimmed(error_text) : curl_easy_strerror(code);
  if (t.read_timed_out)
    detail = "no data for " + std::to_string(static_cast<long long>(options.read_timeout_s)) + " s";
  // The second test catches an error status with an empty body, where on_body never ran and curl
  // reports success.
  if (t.http_error || (code == CURLE_OK && status >= 400)) {
    throw UpdateError("Could not reach the update server: HTTP error " + std::to_string(status) +
                      " for " + url);
  }
  // A partial transfer passes on, so that the length check below can report both byte counts.
  if (code != CURLE_OK && code != CURLE_PARTIAL_FILE) {
    if (!t.started) throw UpdateError("Could not reach the update server: " + detail);
    throw UpdateError("Download interrupted: " + detail);
  }
  // With no body on_body never read the length; an announced 500 bytes then gives "0 of 500 bytes"
  // below.
  if (!t.started) {
    curl_off_t length = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.total = length > 0 ? static_cast<long long>(length) : 0;
  }
  // QFile buffers writes, so a full disk may show only here.
  if (!file.flush())
    throw UpdateError("Could not save the update: " + file.errorString().toStdString());
  file.close();
  if (t.total > 0 && t.done != t.total) {
    throw UpdateError("The download was incomplete (" + format_grouped_int(t.done) + " of " +
                      format_grouped_int(t.total) + " bytes).");
  }
  // Reached when the counts reveal nothing, for example a cut-off body whose length was never
  // announced.
  if (code == CURLE_PARTIAL_FILE) throw UpdateError("Download interrupted: " + detail);
  return dest_path;
}

}  // namespace kova
