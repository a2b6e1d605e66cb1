/*
 * Decides whether an extracted update may be installed, going from cheap checks to costly ones:
 * the manifest's format, its file names, its version, and last the hash of each file. The first
 * failure throws, and nothing on disk is changed.
 */
#include "core/update_manifest_check.h"

#include <QDir>
#include <algorithm>

#include "core/sha256.h"
#include "core/text_file.h"
#include "core/update_error.h"
#include "core/update_manifest.h"

namespace kova {
namespace {

std::string path_in(const std::string& folder, const std::string& name) {
  return QDir(QString::fromStdString(folder)).filePath(QString::fromStdString(name)).toStdString();
}

}  // namespace

std::string check_update_manifest(const std::string& files_dir,
                                  const std::vector<std::string>& install_files,
                                  const std::string& running_version) {
  const auto text = read_text_file(path_in(files_dir, UPDATE_MANIFEST_NAME));
  if (!text)
    throw UpdateError("The update archive is missing " + std::string(UPDATE_MANIFEST_NAME) + ".");
  const UpdateManifest manifest = parse_update_manifest(*text);
  // Parsing has already refused repeated names, so this pass and the next, one in each direction,
  // prove that both lists hold the same names.
  for (const auto& f : manifest.files) {
    if (std::find(install_files.begin(), install_files.end(), f.name) == install_files.end())
      throw UpdateError("The update manifest names " + f.name +
                        ", which is not a file of this till.");
  }
  for (const auto& name : install_files) {
    const bool listed = std::any_of(manifest.files.begin(), manifest.files.end(),
                                    [&](const UpdateManifestFile& f) { return f.name == name; });
    if (!listed) throw UpdateError("The update manifest does not list " + name + ".");
  }
  if (compare_update_versions(manifest.version, running_version) <= 0) {
    throw UpdateError("This update is version " + manifest.version +
                      ", which is not newer than the version running here (" + running_version +
                      "). It was not installed.");
  }
  for (const auto& f : manifest.files) {
    const auto actual = file_sha256_hex(path_in(files_dir, f.name));
    // A file that yields no hash is treated like one with the wrong hash.
    if (!actual || *actual != f.sha256)
      throw UpdateError(f.name + " in the update does not match the signed manifest.");
  }
  return manifest.version;
}

}  // namespace kova
