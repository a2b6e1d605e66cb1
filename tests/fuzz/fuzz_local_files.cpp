// The till's own files as found on disk after a crash, a bad copy or tampering: the
// settings, the draft and the offline sign-in record are read back through their stores.
#include <QByteArray>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/draft_store.h"
#include "core/session_cache.h"
#include "core/settings.h"

namespace {

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("XDG_CONFIG_HOME", folder().path().toUtf8().constData(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string base = folder().path().toStdString();
  write(kova::config_path(), data, size);
  const kova::Settings settings = kova::Settings::load();
  (void)settings.server_url();

  kova::DraftStore draft(base);
  write(draft.path(), data, size);
  if (const auto record = draft.load()) (void)kova::DraftStore::describe(*record);

  kova::SessionCache cache(base);
  write(cache.path(), data, size);
  (void)cache.bootstrap("ann");
  return 0;
}
