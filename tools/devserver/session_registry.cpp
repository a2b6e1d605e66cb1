/*
 * Hands out random tokens for signed-in sessions and finds the session again until it has been
 * idle too long. create stores a copy under a new token; touch checks the idle time and restarts
 * it in one locked step. An expired entry leaves the map only when its own token is next presented
 * or when expire_all runs.
 */
#include "session_registry.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace kova::devserver {

std::string random_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random source");
  static const char* HEX = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first, so the byte 0x3f becomes "3f".
    out += HEX[b >> 4];
    out += HEX[b & 15];
  }
  return out;
}

std::string SessionRegistry::create(const Session& s) {
  const std::string token = random_token();
  std::lock_guard<std::mutex> g(_mutex);
  Session copy = s;
  copy.last_seen = std::chrono::steady_clock::now();
  _sessions[token] = copy;
  return token;
}

std::optional<Session> SessionRegistry::touch(const std::string& token) {
  if (token.empty()) return std::nullopt;
  std::lock_guard<std::mutex> g(_mutex);
  auto it = _sessions.find(token);
  if (it == _sessions.end()) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  // Strictly greater: a session idle for exactly _idle still lives and is renewed.
  if (now - it->second.last_seen > _idle) {
    _sessions.erase(it);
    return std::nullopt;
  }
  it->second.last_seen = now;
  return it->second;
}

void SessionRegistry::expire_all() {
  std::lock_guard<std::mutex> g(_mutex);
  _sessions.clear();
}

size_t SessionRegistry::size() const {
  std::lock_guard<std::mutex> g(_mutex);
  return _sessions.size();
}

}  // namespace kova::devserver
