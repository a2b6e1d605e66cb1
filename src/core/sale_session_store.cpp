/*
 * Keeps unfinished sales across restarts: save writes them as one JSON record, and load rebuilds
 * them through SaleSession::from_json, skipping entries it rejects. Each save replaces the whole
 * list, so the caller must pass every open session, not just the changed one.
 */
#include "core/sale_session_store.h"

#include <QDir>
#include <QFile>

#include "core/settings.h"
#include "core/text_file.h"

namespace kova {

SaleSessionStore::SaleSessionStore(std::optional<std::string> folder) {
  _path = folder
              ? QDir(QString::fromStdString(*folder)).filePath(SALES_IN_FLIGHT_NAME).toStdString()
              : config_file(SALES_IN_FLIGHT_NAME);
}

bool SaleSessionStore::save(const std::vector<SaleSession>& sessions) {
  Json list = Json::array();
  for (const SaleSession& s : sessions)
    if (!s.finished()) list.push_back(s.to_json());
  if (list.empty()) {
    const QString path = QString::fromStdString(_path);
    // A file that is already absent counts as success.
    const bool gone = !QFile::exists(path) || QFile::remove(path);
    remove_temporary_copies(_path);
    return gone;
  }
  std::string text;
  try {
    text = Json{{"version", 1}, {"sales", list}}.dump();
  } catch (const std::exception&) {
    return false;  // text that is not UTF-8
  }
  if (!write_file_atomically(_path, text, true)) return false;
  remove_temporary_copies(_path);
  return true;
}

std::vector<SaleSession> SaleSessionStore::load() const {
  std::vector<SaleSession> out;
  const std::optional<std::string> text = read_text_file(_path);
  if (!text) return out;
  // Parsing without exceptions turns broken text into a discarded value, which then fails the
  // object test.
  const Json record = Json::parse(*text, nullptr, false);
  if (!record.is_object() || !record.value("sales", Json()).is_array()) return out;
  for (const Json& entry : record["sales"])
    if (auto session = SaleSession::from_json(entry)) out.push_back(std::move(*session));
  return out;
}

}  // namespace kova
