#pragma once
// Opens a file with the desktop's default handler (xdg-open here), without waiting.
#include "printing/file_opener.h"

namespace kova {

class SystemFileOpener : public FileOpener {
 public:
  // `program` is the handler to start; the path is its only argument, never a shell line.
  explicit SystemFileOpener(std::string program = "xdg-open");
  void open(const std::string& path) override;

 private:
  std::string _program;
};

}  // namespace kova
