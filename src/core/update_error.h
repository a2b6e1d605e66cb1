#pragma once
// The one error of a failed self-update; when it is thrown the installed program is untouched.
#include <stdexcept>
#include <string>

namespace kova {

class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kova
