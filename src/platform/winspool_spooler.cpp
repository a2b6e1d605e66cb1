/*
 * Carries out spooler requests through Win32 calls, with UTF-8 text on the caller's side and
 * UTF-16 at the API. Printing nests a page in a document on an open printer handle and unwinds
 * them in reverse order, the handle last through its destructor. A failed print step throws a
 * SpoolerError, while the two printer queries answer a failure with an empty result.
 */
#include "platform/winspool_spooler.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/printing_platform.h"

namespace kova {
namespace {

std::wstring _wide(const std::string& utf8) { return QString::fromStdString(utf8).toStdWString(); }

std::string _utf8(const wchar_t* wide) {
  return wide ? QString::fromWCharArray(wide).toStdString() : std::string();
}

// The system's text for an error code, without its trailing line break.
std::string _system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address in
  // `buffer`, hence the cast of a pointer to a pointer and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  QString text;
  if (length > 0 && buffer)
    text = QString::fromWCharArray(buffer, static_cast<int>(length)).trimmed();
  if (buffer) LocalFree(buffer);
  if (text.isEmpty()) text = QStringLiteral("Windows error %1").arg(code);
  return text.toStdString();
}

// Throws the calling thread's last error; call it straight after the failed function.
[[noreturn]] void _fail(bool at_open) {
  throw SpoolerError(_system_message(GetLastError()), at_open);
}

// An open printer, closed on every path out.
class PrinterHandle {
 public:
  explicit PrinterHandle(const std::string& name) {
    std::wstring wide = _wide(name);
    HANDLE handle = nullptr;
    if (!OpenPrinterW(wide.data(), &handle, nullptr)) _fail(true);
    _handle = handle;
  }
  ~PrinterHandle() { ClosePrinter(_handle); }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  HANDLE handle() const { return _handle; }

 private:
  HANDLE _handle = nullptr;
};

}  // namespace

std::string WinspoolSpooler::default_printer() {
  DWORD size = 0;
  // The null buffer makes this call fail on purpose: ERROR_INSUFFICIENT_BUFFER is the good
  // outcome, with `size` set to the characters needed, terminator included.
  if (GetDefaultPrinterW(nullptr, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      size == 0) {
    return {};  // no default printer (ERROR_FILE_NOT_FOUND) or it cannot be read
  }
  std::vector<wchar_t> name(size);
  if (!GetDefaultPrinterW(name.data(), &size)) return {};
  name.back() = L'\0';
  return _utf8(name.data());
}

std::vector<std::string> WinspoolSpooler::printers() {
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0;
  DWORD count = 0;
  // The first call asks how large the list is; the list may grow before the second.
  std::vector<BYTE> buffer;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    if (EnumPrintersW(flags, nullptr, 4, size ? buffer.data() : nullptr, size, &needed, &count))
      break;
    // Needing no more than was already offered would make a retry pointless. If the third attempt
    // also falls short, `count` is left at 0 and the result is empty.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size) return {};
    buffer.assign(needed, 0);
    count = 0;
  }
  if (buffer.empty()) return {};
  // The name pointers lead into this same buffer, so the names are copied out before it goes.
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
  std::vector<std::string> names;
  for (DWORD i = 0; i < count; ++i) {
    if (info[i].pPrinterName && *info[i].pPrinterName) names.push_back(_utf8(info[i].pPrinterName));
  }
  return names;
}

void WinspoolSpooler::print_raw(const std::string& printer, const std::string& document_name,
                                const std::string& bytes) {
  const PrinterHandle open(printer);
  std::wstring doc = _wide(document_name);
  std::wstring datatype = L"RAW";
  DOC_INFO_1W info{};
  info.pDocName = doc.data();
  info.pOutputFile = nullptr;
  info.pDatatype = datatype.data();
  if (StartDocPrinterW(open.handle(), 1, reinterpret_cast<LPBYTE>(&info)) == 0) _fail(false);

  // From here on the page and the document are ended on every path, errors or not.
  bool page = false;
  try {
    if (!StartPagePrinter(open.handle())) _fail(false);
    page = true;
    size_t sent = 0;
    while (sent < bytes.size()) {
      // At most 1 MiB a call, which also keeps the length within a DWORD: 2.5 MiB goes out as 1, 1
      // and 0.5 MiB if each write is taken whole.
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - sent, 1u << 20));
      DWORD written = 0;
      if (!WritePrinter(open.handle(), const_cast<char*>(bytes.data() + sent), chunk, &written))
        _fail(false);
      // A successful write of 0 bytes would otherwise loop forever.
      if (written == 0) throw SpoolerError("the printer accepted no data", false);
      sent += written;
    }
    // Cleared first, so that a failing EndPagePrinter is not called again in the handler.
    page = false;
    if (!EndPagePrinter(open.handle())) _fail(false);
  } catch (...) {
    // The exception already holds its error text, so these calls cannot overwrite the cause.
    if (page) EndPagePrinter(open.handle());
    EndDocPrinter(open.handle());
    throw;
  }
  // Outside the try block, so a failure here does not end the document twice.
  if (!EndDocPrinter(open.handle())) _fail(false);
}

std::shared_ptr<Spooler> make_system_spooler() { return std::make_shared<WinspoolSpooler>(); }

}  // namespace kova
