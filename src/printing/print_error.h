#pragma once
// The one failure of template printing and the offline slip: a message for the operator.
#include <stdexcept>
#include <string>

namespace kova {

class PrintError : public std::runtime_error {
 public:
  explicit PrintError(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

}  // namespace kova
