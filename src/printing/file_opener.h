#pragma once
// Hands a file to the system's default handler for its type (the browser for HTML) and
// does not wait for it. The platform layer supplies the real one; tests record calls.
#include <string>

namespace kova {

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // Throws std::runtime_error with the reason when the handler could not be started.
  virtual void open(const std::string& path) = 0;
};

}  // namespace kova
