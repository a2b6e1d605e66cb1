#pragma once
// Helpers for the template-printing tests: a private temporary directory for the print
// folder, a recording file opener and a page source with canned answers.
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "printing/file_opener.h"
#include "printing/invoice_page_source.h"

namespace kova::test {

// Points the system temporary directory at a fresh folder for the guard's lifetime.
class ScopedTempRoot {
 public:
  ScopedTempRoot() : _old(qgetenv("TMPDIR")) { qputenv("TMPDIR", _dir.path().toUtf8()); }
  ~ScopedTempRoot() {
    if (_old.isEmpty()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", _old);
    }
  }
  QString path() const { return _dir.path(); }

 private:
  QByteArray _old;
  QTemporaryDir _dir;
};

class RecordingOpener : public FileOpener {
 public:
  void open(const std::string& path) override {
    opened.push_back(path);
    if (!failure.empty()) throw std::runtime_error(failure);
  }
  std::vector<std::string> opened;
  std::string failure;
};

class CannedPageSource : public InvoicePageSource {
 public:
  std::string fetch_page(const std::string& path) override {
    requested.push_back(path);
    if (!failure.empty()) throw std::runtime_error(failure);
    return page;
  }
  std::string server_url() const override { return url; }
  Json bootstrap() override { return boot; }

  std::string page = "<html><head><title>x</title></head><body>INVOICE</body></html>";
  std::string url = "http://127.0.0.1:8000";
  std::string failure;
  Json boot = Json::object();
  std::vector<std::string> requested;
};

}  // namespace kova::test
