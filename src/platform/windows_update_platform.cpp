// Self-update on Windows: the new executable's Authenticode signature and the update
// manifest's detached signature are checked with revocation on, and both signers must hold
// the publisher's pinned public key (the setting "update_publisher_key_sha256": the SHA-256
// of the certificate's SubjectPublicKeyInfo; when it is empty, the key that signed the
// running executable); the executable's signer must also carry the running one's name.
// cmd.exe runs the batch hand-over script.
// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/sha256.h"
#include "core/text_file.h"
#include "core/update_error.h"
#include "core/update_manifest.h"
#include "core/update_note.h"
#include "core/update_platform.h"
#include "core/update_scripts.h"
#include "platform/system_update_platform.h"

namespace kova {
namespace {

constexpr const char* WINDOWS_EXE_NAME = "KOVADesktop.exe";
constexpr const char* MANIFEST_SIGNATURE_NAME = "update_manifest.p7s";
constexpr const char* PUBLISHER_KEY_SETTING = "update_publisher_key_sha256";
constexpr const char* NOT_SIGNED = "The update is not signed by the expected publisher.";

std::wstring wide(const QString& text) { return text.toStdWString(); }

// Who signed a file or a manifest: the certificate's subject name and the SHA-256 of its
// public key (both empty when the signature is not valid and trusted).
struct Signer {
  std::string subject;
  std::string key_sha256;
};

Signer signer_of(PCCERT_CONTEXT cert) {
  Signer signer;
  if (cert == nullptr || cert->pCertInfo == nullptr) return signer;
  const CERT_NAME_BLOB& name = cert->pCertInfo->Subject;
  signer.subject.assign(reinterpret_cast<const char*>(name.pbData), name.cbData);
  DWORD size = 0;
  CERT_PUBLIC_KEY_INFO* key = &cert->pCertInfo->SubjectPublicKeyInfo;
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key, nullptr, &size)) return {};
  std::string der(size, '\0');
  if (!CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, key,
                         reinterpret_cast<BYTE*>(der.data()), &size))
    return {};
  der.resize(size);
  signer.key_sha256 = sha256_hex(der);
  return signer;
}

// The signer of `path`'s Authenticode signature, checked up to a trusted root with every
// certificate's revocation status.
Signer authenticode_signer(const std::wstring& path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  Signer signer;
  if (status == ERROR_SUCCESS) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* sgnr =
        provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = sgnr ? WTHelperGetProvCertFromChain(sgnr, 0) : nullptr;
    if (cert != nullptr) signer = signer_of(cert->pCert);
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return signer;
}

// Whether `cert` chains to a trusted root for code signing, with no certificate revoked.
bool trusted_for_code_signing(PCCERT_CONTEXT cert) {
  static char code_signing[] = szOID_PKIX_KP_CODE_SIGNING;
  LPSTR usages[] = {code_signing};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para,
                               CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain))
    return false;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  const bool ok =
      CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &policy, &status) &&
      status.dwError == 0 && chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
  CertFreeCertificateChain(chain);
  return ok;
}

// The signer of a detached PKCS #7 signature over `content`.
Signer detached_signer(const std::string& content, const std::string& signature) {
  CRYPT_VERIFY_MESSAGE_PARA para{};
  para.cbSize = sizeof para;
  para.dwMsgAndCertEncodingType = PKCS_7_ASN_ENCODING | X509_ASN_ENCODING;
  const BYTE* parts[] = {reinterpret_cast<const BYTE*>(content.data())};
  DWORD sizes[] = {static_cast<DWORD>(content.size())};
  PCCERT_CONTEXT cert = nullptr;
  Signer signer;
  if (CryptVerifyDetachedMessageSignature(&para, 0, reinterpret_cast<const BYTE*>(signature.data()),
                                          static_cast<DWORD>(signature.size()), 1, parts, sizes,
                                          &cert) &&
      cert != nullptr && trusted_for_code_signing(cert)) {
    signer = signer_of(cert);
  }
  if (cert != nullptr) CertFreeCertificateContext(cert);
  return signer;
}

// The pinned key hash from the settings, in lower case without separators.
std::string pinned_key() {
  std::string pin = Settings::load().get_string(PUBLISHER_KEY_SETTING);
  pin.erase(std::remove_if(pin.begin(), pin.end(),
                           [](unsigned char c) { return c == ':' || std::isspace(c); }),
            pin.end());
  std::transform(pin.begin(), pin.end(), pin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return pin;
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

class WindowsUpdatePlatform : public UpdatePlatform {
 public:
  std::string exe_name() const override { return WINDOWS_EXE_NAME; }
  std::vector<std::string> extra_files() const override { return {MANIFEST_SIGNATURE_NAME}; }

  std::string running_executable() const override {
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdString();
  }

  // The temporary directory is the user's own profile folder here.
  std::string scratch_root() const override {
    const QString root = QDir(QDir::tempPath()).filePath("kova_update");
    QDir().mkpath(root);
    return root.toStdString();
  }

  void verify_publisher(const std::string& files_dir) const override {
    const QDir files(QString::fromStdString(files_dir));
    const Signer running = authenticode_signer(
        wide(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
    const Signer fresh =
        authenticode_signer(wide(QDir::toNativeSeparators(files.filePath(WINDOWS_EXE_NAME))));
    std::string pin = pinned_key();
    if (pin.empty()) pin = running.key_sha256;
    if (pin.empty() || running.subject.empty() || fresh.subject != running.subject ||
        fresh.key_sha256 != pin)
      throw UpdateError(NOT_SIGNED);
    const auto manifest = read_text_file(files.filePath(UPDATE_MANIFEST_NAME).toStdString());
    const auto signature = read_text_file(files.filePath(MANIFEST_SIGNATURE_NAME).toStdString());
    if (!manifest || !signature || detached_signer(*manifest, *signature).key_sha256 != pin)
      throw UpdateError(NOT_SIGNED);
  }

  void start_handover(const std::string& work_dir, const std::string& app_dir,
                      const std::string& files_dir) const override {
    const QString script = QDir(QString::fromStdString(work_dir)).filePath(WINDOWS_SCRIPT_NAME);
    if (!write_file_atomically(script.toStdString(), windows_update_script())) {
      throw UpdateError("Could not write the update script " + script.toStdString() + ".");
    }
    wchar_t system_dir[MAX_PATH] = {0};
    const UINT length = GetSystemDirectoryW(system_dir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) throw UpdateError("Could not start the update script.");
    const std::wstring cmd = std::wstring(system_dir) + L"\\cmd.exe";
    const auto native = [](const std::string& path) {
      return wide(QDir::toNativeSeparators(QString::fromStdString(path)));
    };
    // cmd.exe /c takes the rest of the line; the outer quotes keep the inner ones intact.
    std::wstring line = quoted(cmd) + L" /c \"" + quoted(native(script.toStdString())) + L" " +
                        quoted(native(app_dir)) + L" " + quoted(native(files_dir)) + L" " +
                        quoted(wide(QString::fromLatin1(WINDOWS_EXE_NAME))) + L" " +
                        quoted(native(update_note_path())) + L" " +
                        std::to_wstring(UPDATE_START_CHECK_S) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &process)) {
      throw UpdateError("Could not start the update script (error " +
                        std::to_string(GetLastError()) + ").");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
};

}  // namespace

std::shared_ptr<UpdatePlatform> make_system_update_platform() {
  return std::make_shared<WindowsUpdatePlatform>();
}

}  // namespace kova
