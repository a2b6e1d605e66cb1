#pragma once
// Sends bytes to a raw TCP printer port (IPv4), giving up after `timeout_ms` without
// progress. Each system has its own implementation file (tcp_send_posix.cpp,
// tcp_send_win.cpp), chosen by the build.
#include <string>

namespace kova {

// "" when every byte was sent, else the reason ("timed out", "Connection refused", ...).
std::string tcp_send(const std::string& host, int port, const std::string& bytes, int timeout_ms);

}  // namespace kova
