#pragma once
// Whole-file reads and power-cut-safe writes for the till's small local files.
#include <optional>
#include <string>

namespace kova {

// The file's bytes, or nothing when it is missing or unreadable.
std::optional<std::string> read_text_file(const std::string& path);

// Writes `content` to a temporary file beside `path`, forces it to disk and renames it
// over `path`, so a crash leaves either the old file or the new one, never a half file.
// `owner_only` gives the file owner-only permissions before it becomes visible.
bool write_file_atomically(const std::string& path, const std::string& content, bool owner_only = false);

}  // namespace kova
