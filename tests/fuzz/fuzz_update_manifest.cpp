// An update manifest as it arrives in an archive: any bytes at all. Reading it either
// refuses with the operator's message or gives a manifest whose every part keeps the format
// (a valid version, plain file names named once, 64 hexadecimal digits each), and that
// writes back to text which reads the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "core/update_error.h"
#include "core/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kova::UpdateManifest manifest;
  try {
    manifest = kova::parse_update_manifest(text);
  } catch (const kova::UpdateError& e) {
    if (std::string(e.what()).rfind("The update manifest is not valid: ", 0) != 0) std::abort();
    return 0;
  }
  if (!kova::is_update_version(manifest.version) || manifest.files.empty() ||
      manifest.files.size() > kova::UPDATE_MANIFEST_MAX_FILES)
    std::abort();
  std::set<std::string> names;
  for (const auto& f : manifest.files) {
    if (f.sha256.size() != 64 ||
        f.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
      std::abort();
    if (f.name.empty() || f.name[0] == '.' ||
        f.name.find_first_of("/\\ \r\n") != std::string::npos || !names.insert(f.name).second)
      std::abort();
  }
  const kova::UpdateManifest again = kova::parse_update_manifest(manifest.to_text());
  if (again.to_text() != manifest.to_text()) std::abort();
  if (kova::compare_update_versions(manifest.version, manifest.version) != 0) std::abort();
  return 0;
}
