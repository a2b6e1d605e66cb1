#pragma once
// The two conversions at the widgets' edge: core text is UTF-8 std::string.
#include <QString>
#include <string>

namespace kova {
inline QString to_qt(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
inline std::string to_std(const QString& s) { return s.toUtf8().toStdString(); }
}  // namespace kova
