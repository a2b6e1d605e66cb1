#include "api/http_transport.h"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>

#include "api/errors.h"

namespace kova {
namespace {

using SteadyClock = std::chrono::steady_clock;

void _global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-transfer state seen by the curl callbacks.
struct Transfer {
  std::string body;
  std::string content_type;
  std::size_t max_bytes = 0;
  bool too_large = false;
  bool read_timed_out = false;
  bool connected = false;  // a connection is open or reused and the request may go out
  bool send_once = false;  // a data-changing request: never sent a second time
  int attempts = 0;        // how often the request was about to go out
  bool resend_refused = false;
  double request_timeout = 20;
  curl_off_t last_down = -1;
  curl_off_t last_up = -1;
  SteadyClock::time_point last_activity = SteadyClock::now();
  CURL* handle = nullptr;
};

size_t _on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body.size() + n > t->max_bytes) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, n);
  t->last_activity = SteadyClock::now();
  return n;
}

size_t _on_header(char* /*data*/, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->last_activity = SteadyClock::now();
  return size * count;
}

// Called once the connection is open, whether new or reused (a reused connection
// reports no connect time, so that cannot tell the phases apart).
// libcurl sends a request again, on a fresh connection, when a reused connection closes
// before any byte of the reply: a server that carried out a POST and then lost its reply
// would see it twice (a kitchen ticket batch made twice, the second reply saying nothing
// is new). A data-changing request goes out once; its lost reply is reported as such.
int _on_connected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (++t->attempts > 1 && t->send_once) {
    t->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  t->connected = true;
  t->last_activity = SteadyClock::now();
  return CURL_PREREQFUNC_OK;
}

// The read time-out: a connected transfer in which no byte moved for request_timeout
// seconds is cut off. A slow but steady reply keeps going. Connecting is bounded by the
// connect time-out instead.
int _on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                 curl_off_t ulnow) {
  (void)dltotal;
  (void)ultotal;
  auto* t = static_cast<Transfer*>(user);
  const auto now = SteadyClock::now();
  if (!t->connected || dlnow != t->last_down || ulnow != t->last_up) {
    t->last_down = dlnow;
    t->last_up = ulnow;
    t->last_activity = now;
    return 0;
  }
  const double silent = std::chrono::duration<double>(now - t->last_activity).count();
  if (silent >= t->request_timeout) {
    t->read_timed_out = true;
    return 1;
  }
  return 0;
}

// The connection broke once the request could have gone out: the server may have it.
bool _reply_lost(CURLcode code) {
  switch (code) {
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return true;
    default: return false;
  }
}

// The peer's certificate, not the TLS exchange itself, was refused.
bool _is_certificate_failure(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return true;
    default: return false;
  }
}

bool _is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return true;
    default: return false;
  }
}

std::string _trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

}  // namespace

struct HttpTransport::Impl {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> share_locks;
  std::mutex pool_lock;
  // Idle handles, each keeping its own connections; a handle serves one thread at a time.
  std::vector<Handle> pool;

  static void lock_cb(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->share_locks[static_cast<size_t>(data)].lock();
  }
  static void unlock_cb(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->share_locks[static_cast<size_t>(data)].unlock();
  }

  // Pooled handles are not reset between requests (a reset leaks the cookie engine's
  // file list in this libcurl); every request sets each option it depends on instead.
  Handle acquire() {
    {
      std::lock_guard<std::mutex> guard(pool_lock);
      if (!pool.empty()) {
        Handle h = std::move(pool.back());
        pool.pop_back();
        return h;
      }
    }
    Handle h(curl_easy_init());
    if (!h) throw OfflineError("Cannot reach the server: the HTTP client could not start.");
    curl_easy_setopt(h.get(), CURLOPT_SHARE, share);
    curl_easy_setopt(h.get(), CURLOPT_COOKIEFILE, "");  // cookie engine on, no file
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    return h;
  }

  void release(Handle h) {
    std::lock_guard<std::mutex> guard(pool_lock);
    if (pool.size() < 8) pool.push_back(std::move(h));
  }
};

HttpTransport::HttpTransport() : _impl(std::make_unique<Impl>()) {
  _global_init();
  _impl->share = curl_share_init();
  curl_share_setopt(_impl->share, CURLSHOPT_LOCKFUNC, &Impl::lock_cb);
  curl_share_setopt(_impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock_cb);
  curl_share_setopt(_impl->share, CURLSHOPT_USERDATA, _impl.get());
  curl_share_setopt(_impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

HttpTransport::~HttpTransport() {
  _impl->pool.clear();  // handles detach from the share before it goes
  curl_share_cleanup(_impl->share);
}

HttpReply HttpTransport::send(const HttpRequest& request) {
  Handle handle = _impl->acquire();
  CURL* h = handle.get();
  Transfer t;
  t.max_bytes = request.max_reply_bytes;
  t.request_timeout = request.request_timeout;
  t.handle = h;
  t.send_once = request.method != "GET" && request.method != "HEAD";

  HeaderList headers;
  curl_slist* list = nullptr;
  bool has_expect = false;
  for (const auto& [name, value] : request.headers) {
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
    if (name == "Expect") has_expect = true;
  }
  if (request.has_body && !request.content_type.empty()) {
    list = curl_slist_append(list, ("Content-Type: " + request.content_type).c_str());
  }
  if (!has_expect) list = curl_slist_append(list, "Expect:");
  headers.reset(list);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.connect_timeout * 1000.0));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, request.verify_ssl ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, request.verify_ssl ? 2L : 0L);
  // Compressed replies, but not brotli: servers that brotli-compress each reply at its
  // highest level spend over half a second on one catalogue page that gzip packs in 5 ms.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &_on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &_on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &_on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // A data-changing request goes out on a new connection: a kept-alive one may have been
  // closed by the server meanwhile (a restart, an idle time-out), and such a request is
  // never sent a second time, so it must not be spent on a dead connection.
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, t.send_once ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &_on_connected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");

  const std::string method = request.method;
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.has_body || method == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.has_body ? request.body.size() : 0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.has_body ? request.body.data() : "");
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  t.last_activity = SteadyClock::now();
  const CURLcode code = curl_easy_perform(h);

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const char* content_type = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
  if (content_type != nullptr) t.content_type = content_type;
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  _impl->release(std::move(handle));

  if (code == CURLE_OK) {
    HttpReply reply;
    reply.status = static_cast<int>(status);
    reply.body = std::move(t.body);
    reply.content_type = std::move(t.content_type);
    return reply;
  }
  if (t.too_large) {
    std::ostringstream text;
    text << "The server's reply is too large (over " << (request.max_reply_bytes / (1024 * 1024))
         << " MiB).";
    throw ApiError(text.str(), "bad_response", static_cast<int>(status));
  }
  if (t.read_timed_out) throw ApiError("The server took too long to reply.", "timeout", 0);
  if (t.resend_refused)
    throw ReplyLostError("The connection to " + request.server_url +
                         " closed before the server replied; the request may have arrived.");
  std::string detail = _trim(error_text);
  if (detail.empty()) detail = curl_easy_strerror(code);
  if (_is_certificate_failure(code)) throw CertificateError(detail);
  if (_is_tls_failure(code)) throw OfflineError("TLS error talking to the server: " + detail);
  if (code == CURLE_OPERATION_TIMEDOUT) {
    if (!t.connected) throw OfflineError("Server did not answer in time.");
    throw ApiError("The server took too long to reply.", "timeout", 0);
  }
  if (t.connected && _reply_lost(code))
    throw ReplyLostError("The connection to " + request.server_url +
                         " broke before the server replied (" + detail +
                         "); the request may have arrived.");
  throw OfflineError("Cannot reach " + request.server_url + ": " + detail);
}

std::string HttpTransport::cookie(const std::string& name) const {
  Handle handle = _impl->acquire();
  curl_slist* cookies = nullptr;
  curl_easy_getinfo(handle.get(), CURLINFO_COOKIELIST, &cookies);
  std::string value;
  for (curl_slist* c = cookies; c != nullptr; c = c->next) {
    // Netscape format: domain, subdomains, path, secure, expiry, name, value (tabs).
    std::vector<std::string> fields;
    std::string line = c->data;
    size_t start = 0;
    while (true) {
      const size_t tab = line.find('\t', start);
      fields.push_back(
          line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields.size() >= 7 && fields[5] == name) value = fields[6];
  }
  curl_slist_free_all(cookies);
  _impl->release(std::move(handle));
  return value;
}

void HttpTransport::clear_cookies() {
  Handle handle = _impl->acquire();
  curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
  _impl->release(std::move(handle));
}

}  // namespace kova
