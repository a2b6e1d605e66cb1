#pragma once
// A database failure inside a local store write, with the SQLite message.
#include <stdexcept>
#include <string>

namespace kova {

class CacheError : public std::runtime_error {
 public:
  explicit CacheError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kova
