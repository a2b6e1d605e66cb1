// Self-update on Windows: the Authenticode check of the new executable against the
// running executable's publisher, and cmd.exe running the batch hand-over script.
// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>
// clang-format on

#include <QCoreApplication>
#include <QDir>
#include <memory>
#include <string>

#include "core/text_file.h"
#include "core/update_error.h"
#include "core/update_platform.h"
#include "core/update_scripts.h"
#include "platform/system_update_platform.h"

namespace kova {
namespace {

constexpr const char* WINDOWS_EXE_NAME = "KOVADesktop.exe";
constexpr const char* NOT_SIGNED = "The update is not signed by the expected publisher.";

std::wstring wide(const QString& text) { return text.toStdWString(); }

// The subject of the certificate that signed `path`, when its Authenticode signature is
// valid and trusted; empty otherwise.
std::string trusted_signer(const std::wstring& path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  std::string subject;
  if (status == ERROR_SUCCESS) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer =
        provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (cert != nullptr && cert->pCert != nullptr) {
      const CERT_NAME_BLOB& name = cert->pCert->pCertInfo->Subject;
      subject.assign(reinterpret_cast<const char*>(name.pbData), name.cbData);
    }
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return subject;
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

class WindowsUpdatePlatform : public UpdatePlatform {
 public:
  std::string exe_name() const override { return WINDOWS_EXE_NAME; }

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
    const QString fresh = QDir(QString::fromStdString(files_dir)).filePath(WINDOWS_EXE_NAME);
    const std::string expected =
        trusted_signer(wide(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
    const std::string found = trusted_signer(wide(QDir::toNativeSeparators(fresh)));
    if (expected.empty() || found.empty() || expected != found) throw UpdateError(NOT_SIGNED);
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
    // cmd.exe /c takes the rest of the line; the outer quotes keep the inner ones intact.
    std::wstring line =
        quoted(cmd) + L" /c \"" + quoted(wide(QDir::toNativeSeparators(script))) + L" " +
        quoted(wide(QDir::toNativeSeparators(QString::fromStdString(app_dir)))) + L" " +
        quoted(wide(QDir::toNativeSeparators(QString::fromStdString(files_dir)))) + L" " +
        quoted(wide(QString::fromLatin1(WINDOWS_EXE_NAME))) + L"\"";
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
