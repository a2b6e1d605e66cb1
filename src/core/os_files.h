#pragma once
// The few file operations whose system calls differ between Windows and the rest; each
// system has its own implementation file (os_files_posix.cpp, os_files_win.cpp), chosen
// by the build. Paths are UTF-8. Errors come back as std::error_code, never as throws.
#include <string>
#include <system_error>

namespace kova::os {

// Creates `path`, which must not exist yet (an existing file or link there is an error:
// nothing is ever followed or replaced), writes `bytes` and forces them to disk.
// `owner_only` leaves the file readable by its owner alone. On failure a partly written
// file may remain; the caller removes it.
std::error_code write_new_file(const std::string& path, const std::string& bytes, bool owner_only);

// Renames `from` over `to` in one step, replacing `to` (never following a link at `to`),
// and makes the rename durable where the system can do so in the same call.
std::error_code replace_file(const std::string& from, const std::string& to);

// Forces the folder's entries (a rename just made in it) to disk; best effort.
void sync_folder(const std::string& folder);

// Makes `folder` a private folder of the current user: created owner-only when missing;
// when present it must be a real folder (not a link) owned by this user, and any access
// for others is taken away. A non-empty reason when that cannot be ensured.
std::string ensure_private_folder(const std::string& folder);

// Readies `path` for a file that only this user may read: creates it empty and owner-only
// when missing (never through a link), or takes every other user's access away from the
// existing file of this user. A non-empty reason when that cannot be ensured. On Windows
// the per-user folder already keeps the file private.
std::string prepare_private_file(const std::string& path);

// Takes every other user's access away from the files and folders below `folder` that
// belong to this user (files left readable by an earlier version), never following a
// link; best effort.
void make_contents_private(const std::string& folder);

// The folder under which the user's configuration lives: %APPDATA% on Windows,
// $XDG_CONFIG_HOME or ~/.config elsewhere (the home folder when neither is known).
std::string user_config_base();

// `name` made unique to the current user for use in a folder that every user shares
// ("kova_prints-1000"); unchanged where the temporary folder is already per user.
std::string per_user_name(const std::string& name);

}  // namespace kova::os
