/*
 * Stores the invoice on screen as one JSON record and reads it back for a restore. save() builds
 * the whole text, hands it to the atomic writer and then removes leftover temporary copies; load()
 * gives back a record only after checking its version and its products. The store holds no copy of
 * the record in memory: the file at _path is the state its methods share.
 */
#include "core/draft_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "core/clock.h"
#include "core/settings.h"
#include "core/text_file.h"
#include "rules/num.h"
#include "rules/number_format.h"

namespace kova {
namespace {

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
    // Here the folder is derived from the path, the reverse of the branch above, so that both
    // members agree.
    _path = config_file(DRAFT_NAME);
    _folder = QFileInfo(QString::fromStdString(_path)).absolutePath().toStdString();
  }
}

bool DraftStore::save(const Json& payload, std::optional<long long> invoice_no,
                      long long temp_invoice_id, long long ref_sale_invoice,
                      const std::string& queued_txn, const std::string& client_txn_id,
                      const std::string& txn_fingerprint) {
  std::string text;
  // The text is complete before the file is touched, so an exception in here leaves the earlier
  // draft as it was.
  try {
    Json record = Json::object();
    record["version"] = DRAFT_VERSION;
    record["saved_at"] = Clock::current().unix_seconds();
    record["invoice_no"] = invoice_no ? Json(*invoice_no) : Json();
    record["temp_invoice_id"] = temp_invoice_id;
    record["ref_sale_invoice"] = ref_sale_invoice;
    if (!queued_txn.empty()) record["queued_txn"] = queued_txn;
    if (!client_txn_id.empty()) {
      record["client_txn_id"] = client_txn_id;
      record["txn_fingerprint"] = txn_fingerprint;
    }
    record["sale"] = payload;
    text = record.dump();
  } catch (const std::exception&) {
    return false;  // e.g. text that is not UTF-8
  }
  AtomicWriteOptions options;
  options.before_replace = _before_replace;
  // The writer returns a reason for failure, so an empty string means success.
  if (!write_file_atomically_or_reason(_path, text, options).empty()) return false;
  // Copies an earlier crash left under a temporary name are of no further use.
  remove_temporary_copies(_path);
  return true;
}

// Tells that the file is there, not that it can be used: load() may still refuse it.
bool DraftStore::exists() const { return file_exists(_path); }

std::optional<Json> DraftStore::load() const {
  QFile file(QString::fromStdString(_path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  // With the last argument false, broken or empty text gives a discarded value instead of an
  // exception.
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

// Works on any JSON value: a part that is missing or of the wrong kind counts as 0 items or a
// total of 0, and without saved_at the time is left out.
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
    // Hour 15 gives 3 and PM; hours 0 and 12 both give 0, which is printed as 12 with AM or PM.
    int hour = when.time().hour() % 12;
    out += "  \xC2\xB7  " + two_digits(when.date().day()) + " " + MONTHS[when.date().month() - 1] +
           ", " + two_digits(hour == 0 ? 12 : hour) + ":" + two_digits(when.time().minute()) +
           (when.time().hour() < 12 ? " AM" : " PM");
  }
  return out;
}

void DraftStore::clear() {
  QFile::remove(QString::fromStdString(_path));
  remove_temporary_copies(_path);
}

}  // namespace kova
