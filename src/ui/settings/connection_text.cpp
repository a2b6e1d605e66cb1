/*
 * Turns a ping reply into one status line, appending only the parts the reply carries. Each part
 * is read through field_text(), which gives an empty string for a missing, null or blank field, so
 * connected_text() needs to test for empty only.
 */
#include "ui/settings/connection_text.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include "ui/qt_text.h"

namespace kova {
namespace {

// A value that isn't a string is written as JSON, so the number 1.2 gives "1.2". A reply that
// isn't an object has no fields.
std::string field_text(const Json& reply, const char* key) {
  if (!reply.is_object()) return {};
  const auto it = reply.find(key);
  if (it == reply.end() || it->is_null()) return {};
  const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
  return to_std(to_qt(text).trimmed());
}

// 2026-12-16T00:48:03.164000+00:00 as 16 Dec 2026 00:48; other text unchanged.
std::string clock_text(const std::string& sent) {
  static const QRegularExpression iso(
      R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:\.\d+)?(Z|[+-]\d{2}:?\d{2})?$)");
  // The fraction is matched but not captured, so it is dropped when the text is rebuilt. The zone
  // is kept and never converted, which leaves the hour as the server sent it.
  const QRegularExpressionMatch m = iso.match(to_qt(sent));
  if (!m.hasMatch()) return sent;
  const QDateTime at =
      QDateTime::fromString(m.captured(1) + "T" + m.captured(2) + m.captured(3), Qt::ISODate);
  // The pattern checks digits, not the calendar: "2026-13-40 10:00" matches but gives no valid
  // date, so it is returned as sent.
  if (!at.isValid()) return sent;
  return to_std(QLocale::c().toString(at, "d MMM yyyy HH:mm"));
}

}  // namespace

std::string connected_text(const Json& ping_reply) {
  std::string service = field_text(ping_reply, "service");
  if (service.empty()) service = "KOVA";
  std::string text = "Connected \xE2\x80\x94 " + service;
  const std::string version = field_text(ping_reply, "version");
  // A version of "?" counts as none.
  if (!version.empty() && version != "?") text += " " + version;
  const std::string clock = field_text(ping_reply, "server_time");
  if (!clock.empty()) text += " \xC2\xB7 server time " + clock_text(clock);
  return text;
}

}  // namespace kova
