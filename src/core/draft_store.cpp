#include "core/draft_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "core/settings.h"
#include "rules/num.h"
#include "rules/number_format.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kova {
namespace {

#ifdef _WIN32
int open_for_write(const std::string& p) {
  return ::_open(p.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
}
long write_some(int fd, const char* data, std::size_t n) {
  return ::_write(fd, data, static_cast<unsigned>(n));
}
bool sync_and_close(int fd) {
  bool ok = ::_commit(fd) == 0;
  return ::_close(fd) == 0 && ok;
}
bool replace_file(const std::string& from, const std::string& to) {
  QFile::remove(QString::fromStdString(to));
  return QFile::rename(QString::fromStdString(from), QString::fromStdString(to));
}
void sync_folder(const std::string&) {}
#else
int open_for_write(const std::string& p) {
  return ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}
long write_some(int fd, const char* data, std::size_t n) { return ::write(fd, data, n); }
bool sync_and_close(int fd) {
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}
// rename() replaces the old draft in one step.
bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}
// Makes the rename itself survive a power cut.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

bool write_durably(const std::string& path, const std::string& bytes) {
  int fd = open_for_write(path);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    long n = write_some(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sync_and_close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return sync_and_close(fd);
}

bool file_exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string two_digits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

DraftStore::DraftStore(std::optional<std::string> folder) {
  if (folder) {
    _folder = *folder;
    _path = QDir(QString::fromStdString(_folder)).filePath(DRAFT_NAME).toStdString();
  } else {
    _path = config_file(DRAFT_NAME);
    _folder = QFileInfo(QString::fromStdString(_path)).absolutePath().toStdString();
  }
}

bool DraftStore::save(const Json& payload, std::optional<long long> invoice_no,
                      long long temp_invoice_id, long long ref_sale_invoice) {
  std::string text;
  try {
    Json record = Json::object();
    record["version"] = DRAFT_VERSION;
    record["saved_at"] = Clock::current().unix_seconds();
    record["invoice_no"] = invoice_no ? Json(*invoice_no) : Json();
    record["temp_invoice_id"] = temp_invoice_id;
    record["ref_sale_invoice"] = ref_sale_invoice;
    record["sale"] = payload;
    text = record.dump();
  } catch (const std::exception&) {
    return false;  // e.g. text that is not UTF-8
  }
  const std::string tmp = temp_path();
  if (!write_durably(tmp, text)) {
    std::remove(tmp.c_str());
    return false;
  }
  try {
    if (_before_replace) _before_replace();
  } catch (...) {
    return false;
  }
  if (!replace_file(tmp, _path)) {
    std::remove(tmp.c_str());
    return false;
  }
  sync_folder(_folder);
  return true;
}

bool DraftStore::exists() const { return file_exists(_path); }

std::optional<Json> DraftStore::load() const {
  QFile file(QString::fromStdString(_path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  Json record = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  auto version = record.find("version");
  if (version == record.end() || !version->is_number() || *version != DRAFT_VERSION) {
    return std::nullopt;
  }
  auto sale = record.find("sale");
  if (sale == record.end() || !sale->is_object()) return std::nullopt;
  auto products = sale->find("products");
  if (products == sale->end() || !products->is_array() || products->empty()) return std::nullopt;
  return record;
}

std::string DraftStore::describe(const Json& record) {
  std::size_t items = 0;
  double total = 0.0;
  if (record.is_object()) {
    auto sale = record.find("sale");
    if (sale != record.end() && sale->is_object()) {
      auto products = sale->find("products");
      if (products != sale->end() && products->is_array()) items = products->size();
      auto grand = sale->find("grand_total");
      if (grand != sale->end()) total = _num(*grand);
    }
  }
  std::string out = std::to_string(items) + " item(s), total " + format_grouped(total, 0);
  auto saved = record.is_object() ? record.find("saved_at") : record.end();
  if (record.is_object() && saved != record.end() && !saved->is_null()) {
    double secs = _num(*saved);
    QDateTime when = QDateTime::fromMSecsSinceEpoch(std::llround(secs * 1000.0)).toLocalTime();
    int hour = when.time().hour() % 12;
    out += "  \xC2\xB7  " + two_digits(when.date().day()) + " " +
           MONTHS[when.date().month() - 1] + ", " + two_digits(hour == 0 ? 12 : hour) + ":" +
           two_digits(when.time().minute()) + (when.time().hour() < 12 ? " AM" : " PM");
  }
  return out;
}

void DraftStore::clear() {
  QFile::remove(QString::fromStdString(_path));
  QFile::remove(QString::fromStdString(temp_path()));
}

}  // namespace kova
