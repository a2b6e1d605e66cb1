#pragma once
// One HTTP session: a cookie jar shared by every thread that sends through it, plus the
// raw send that maps transport failures to the client's error types. Thread-safe: the
// jar is shared under its own locks; connections are never shared between threads.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kova {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // complete, query included
  HttpHeaders headers;
  bool has_body = false;
  std::string body;
  std::string content_type;
  double connect_timeout = 5;
  double request_timeout = 20;  // longest silence once connected
  bool verify_ssl = true;
  std::size_t max_reply_bytes = 64u * 1024u * 1024u;
  std::string server_url;  // named in the "Cannot reach" message
};

struct HttpReply {
  int status = 0;
  std::string body;
  std::string content_type;
};

class HttpTransport {
 public:
  static constexpr std::size_t MAX_REPLY_BYTES = 64u * 1024u * 1024u;

  HttpTransport();
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // Sends one request, never following a redirect. Any reply (any status) is returned;
  // no reply throws OfflineError (ReplyLostError when the connection broke after the
  // request may have gone out), a read time-out throws ApiError code "timeout", a reply
  // longer than max_reply_bytes throws ApiError code "bad_response".
  HttpReply send(const HttpRequest& request);

  // The value of a cookie in the jar, or empty.
  std::string cookie(const std::string& name) const;
  void clear_cookies();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace kova
