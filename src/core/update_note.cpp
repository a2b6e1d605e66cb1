/*
 * Reads the rollback note and deletes it in the same call, so its message is returned once.
 */
#include "core/update_note.h"

#include <QFile>

#include "core/settings.h"

namespace kova {
namespace {

constexpr qint64 MAX_NOTE_BYTES = 4096;

}  // namespace

std::string update_note_path() { return config_file(UPDATE_NOTE_NAME); }

std::optional<std::string> take_update_note(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.exists()) return std::nullopt;
  std::string text;
  if (file.open(QIODevice::ReadOnly)) text = file.read(MAX_NOTE_BYTES).trimmed().toStdString();
  file.close();
  file.remove();
  // The file's existence alone signals a rollback, so an empty or unreadable note still gives a
  // message.
  if (text.empty())
    text =
        "The last update could not be installed; the version installed before was started again.";
  return text;
}

}  // namespace kova
