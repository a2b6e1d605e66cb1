#pragma once
// The note a hand-over script leaves in the configuration folder when it had to put the
// installed version back; the next start shows it once and removes it.
#include <optional>
#include <string>

namespace kova {

inline constexpr const char* UPDATE_NOTE_NAME = "update_rolled_back.txt";

// UPDATE_NOTE_NAME in config_dir().
std::string update_note_path();

// The note's text (at most a few lines), removing the file; nothing when there is none.
std::optional<std::string> take_update_note(const std::string& path = update_note_path());

}  // namespace kova
