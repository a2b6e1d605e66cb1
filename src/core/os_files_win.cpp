// File operations on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDir>
#include <QString>
#include <algorithm>

#include "core/os_files.h"

namespace kova::os {
namespace {

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

}  // namespace

std::error_code write_new_file(const std::string& path, const std::string& bytes, bool) {
  // CREATE_NEW fails on anything already there, a link included. Files under the user's
  // profile are private to the user through the folder's access list.
  HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  std::error_code ec;
  size_t done = 0;
  while (!ec && done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      ec = last_error();
    }
    done += written;
  }
  if (!ec && !::FlushFileBuffers(file)) ec = last_error();
  if (!::CloseHandle(file) && !ec) ec = last_error();
  return ec;
}

std::error_code replace_file(const std::string& from, const std::string& to) {
  // One step, never a delete followed by a rename; write-through returns only once the
  // rename is on disk.
  if (!::MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_error();
  }
  return {};
}

void sync_folder(const std::string&) {}  // MOVEFILE_WRITE_THROUGH already did it

std::string ensure_private_folder(const std::string& folder) {
  const std::wstring path = wide(folder);
  if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return last_error().message();
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error().message();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return folder + " is not a folder";
  }
  return {};
}

// Files under the user's profile are private to the user through the folder's access list.
std::string prepare_private_file(const std::string&) { return {}; }

void make_contents_private(const std::string&) {}

std::string user_config_base() {
  const QString appdata = qEnvironmentVariable("APPDATA");
  return (appdata.isEmpty() ? QDir::homePath() : appdata).toStdString();
}

std::string per_user_name(const std::string& name) { return name; }  // %TEMP% is per user

}  // namespace kova::os
