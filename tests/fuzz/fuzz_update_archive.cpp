// An update archive as downloaded: any bytes at all. Reading it either takes out the
// required files, flat under their own names in the target folder, or refuses with the
// operator's message; nothing is ever written anywhere else.
#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/update_archive.h"
#include "core/update_error.h"

namespace {

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString base = folder().path();
  const std::string zip = QDir(base).filePath("update.zip").toStdString();
  std::ofstream(zip, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  QDir(base).mkpath("files");
  const QString files = QDir(base).filePath("files");
  const std::vector<std::string> required = {"KOVADesktop", "KOVADesktop.manifest"};
  try {
    kova::extract_update_files(zip, files.toStdString(), required);
  } catch (const kova::UpdateError&) {
  }
  // Only the archive and the target folder beside it; in the folder, only required names.
  const QStringList beside =
      QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  if (beside != QStringList({"files", "update.zip"})) std::abort();
  for (const QString& name :
       QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    if (name != "KOVADesktop" && name != "KOVADesktop.manifest") std::abort();
  }
  QDir(files).removeRecursively();
  return 0;
}
