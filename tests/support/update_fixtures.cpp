/*
 * Builds the inputs of an update: a zip through libzip, a manifest with content digests, and keys,
 * signatures and certificates through the openssl command. The openssl helpers share
 * run_openssl(), which counts a failed start, a timeout or a non-zero exit as failure. A private
 * key lives in a PEM file: make_ed25519_key() returns its path and ed25519_sign() takes that path.
 */
#include "support/update_fixtures.h"

#include <zip.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdlib>
#include <cstring>

namespace kova::test {
namespace {

bool run_openssl(const QStringList& args, const QByteArray& input = {},
                 QByteArray* output = nullptr) {
  QProcess p;
  p.start("openssl", args);
  if (!p.waitForStarted(5000)) return false;
  if (!input.isEmpty()) p.write(input);
  // Ends stdin, so a command that reads it sees end of file instead of waiting until the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(20000)) return false;
  if (output != nullptr) *output = p.readAllStandardOutput();
  // exitCode() is meaningful only after a normal exit, so a crash is ruled out first.
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

bool write_zip(const std::string& path, const std::vector<ZipMember>& members) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (const auto& m : members) {
    // A name ending in "/" becomes a folder entry, and its content is ignored.
    if (!m.name.empty() && m.name.back() == '/') {
      if (zip_dir_add(archive, m.name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
        return zip_discard(archive), false;
      continue;
    }
    // libzip keeps the buffer until the archive is closed: hand it a copy it frees.
    void* copy = std::malloc(m.content.size() + 1);
    // The spare byte in the allocation keeps its size above zero for an empty member; it is
    // neither copied nor archived.
    std::memcpy(copy, m.content.data(), m.content.size());
    zip_source_t* source = zip_source_buffer(archive, copy, m.content.size(), 1);
    if (source == nullptr) return zip_discard(archive), false;
    const zip_int64_t index = zip_file_add(archive, m.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // zip_file_add() takes over the source only on success; freeing it here also frees the
      // copied buffer.
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // libzip writes the archive at close, so a write error can first show here.
  return zip_close(archive) == 0;
}

// Version 1.2 with one member a.txt holding "abc" gives the header line, "version 1.2" and "file
// ba7816bf...f20015ad a.txt", each ended by a newline.
std::string update_manifest(const std::string& version, const std::vector<ZipMember>& files) {
  std::string text = "KOVA-UPDATE-MANIFEST 1\nversion " + version + "\n";
  for (const auto& f : files) {
    const QByteArray content = QByteArray::fromStdString(f.content);
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    text += "file " + digest.toStdString() + " " + f.name + "\n";
  }
  return text;
}

bool openssl_available() { return !QStandardPaths::findExecutable("openssl").isEmpty(); }

std::string make_ed25519_key(const std::string& dir, const std::string& name,
                             std::string& public_pem) {
  const QString key =
      QDir(QString::fromStdString(dir)).filePath(QString::fromStdString(name) + ".pem");
  if (!run_openssl({"genpkey", "-algorithm", "ed25519", "-out", key})) return {};
  QByteArray pem;
  if (!run_openssl({"pkey", "-in", key, "-pubout"}, {}, &pem)) return {};
  public_pem = pem.toStdString();
  return key.toStdString();
}

std::string ed25519_sign(const std::string& private_key_file, const std::string& data) {
  QTemporaryFile input;
  if (!input.open()) return {};
  input.write(data.data(), static_cast<qint64>(data.size()));
  // openssl opens the file by name from another process, so buffered bytes must be written out
  // first.
  input.flush();
  QByteArray signature;
  // -rawin says that the input is the message itself, not a digest of it.
  if (!run_openssl({"pkeyutl", "-sign", "-rawin", "-inkey",
                    QString::fromStdString(private_key_file), "-in", input.fileName()},
                   {}, &signature)) {
    return {};
  }
  return signature.toStdString();
}

bool make_loopback_certificate(const std::string& dir, std::string& cert_file,
                               std::string& key_file) {
  const QDir d(QString::fromStdString(dir));
  // Both paths are filled in before openssl runs, so they are set even when the result is false.
  cert_file = d.filePath("cert.pem").toStdString();
  key_file = d.filePath("key.pem").toStdString();
  return run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1", "-keyout", QString::fromStdString(key_file),
                      "-out", QString::fromStdString(cert_file)}) &&
         !read_all(QString::fromStdString(cert_file)).isEmpty();
}

}  // namespace kova::test
