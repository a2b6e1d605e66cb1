#pragma once
// Whole-file reads and power-cut-safe writes for the till's small local files.
#include <functional>
#include <optional>
#include <string>

namespace kova {

// The file's bytes, or nothing when it is missing or unreadable.
std::optional<std::string> read_text_file(const std::string& path);

struct AtomicWriteOptions {
  // The file (and its temporary copy) readable by its owner alone. Every file the till keeps
  // is; only a file meant for other users may say otherwise.
  bool owner_only = true;
  // Runs once the new copy is on disk and before it replaces the file; a throw abandons
  // the write and leaves the old file in place.
  std::function<void()> before_replace;
};

// Writes `content` to a new temporary file beside `path` (`<path>.tmp.<random>`, created
// exclusively, never through a link), forces it to disk, renames it over `path` in one
// step and forces the folder to disk, so a crash leaves either the old file or the new
// one, never a half file. Returns "" on success, else the reason; the temporary file is
// removed on failure.
std::string write_file_atomically_or_reason(const std::string& path, const std::string& content,
                                            const AtomicWriteOptions& options = {});

// The same, true on success.
bool write_file_atomically(const std::string& path, const std::string& content,
                           bool owner_only = true);

// Deletes temporary copies of `path` (`<path>.tmp` and `<path>.tmp.*`) that a crash left
// behind; errors are ignored.
void remove_temporary_copies(const std::string& path);

}  // namespace kova
