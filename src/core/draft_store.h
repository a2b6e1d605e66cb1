#pragma once
// One copy of the invoice on screen in draft.json, so an invoice cut off by a power loss or
// a crash can be offered back at the next start. The file is only ever replaced whole: a
// new copy is written to draft.json.tmp.<random>, forced to disk and renamed over the old
// one, so the draft is always either the previous complete copy or the new one. Never
// throws.
#include <functional>
#include <optional>
#include <string>

#include "rules/json.h"

namespace kova {

inline constexpr const char* DRAFT_NAME = "draft.json";
inline constexpr int DRAFT_VERSION = 1;

class DraftStore {
 public:
  // In `folder`, or in the per-user configuration folder when none is given.
  explicit DraftStore(std::optional<std::string> folder = std::nullopt);

  // Writes {version, saved_at, invoice_no, temp_invoice_id, ref_sale_invoice, sale}, and
  // `queued_txn` when the invoice on screen is a waiting outbox row being edited (so a
  // restore edits that row again instead of queueing a second copy of the sale), and
  // `client_txn_id` with `txn_fingerprint` when an earlier attempt to save it may have
  // reached the server (a restore saves it under that same id); false on any failure,
  // leaving the earlier draft in place.
  bool save(const Json& payload, std::optional<long long> invoice_no = std::nullopt,
            long long temp_invoice_id = 0, long long ref_sale_invoice = 0,
            const std::string& queued_txn = {}, const std::string& client_txn_id = {},
            const std::string& txn_fingerprint = {});
  bool exists() const;
  // The record, or nothing when the file is missing, unreadable, not a version-1 object, or
  // its sale has no products. The temporary file is never read.
  std::optional<Json> load() const;
  // "3 item(s), total 1,250  ·  04 Sep, 03:07 PM" for the restore question.
  static std::string describe(const Json& record);
  // Deletes the draft and any temporary copy; errors are ignored.
  void clear();

  const std::string& path() const { return _path; }
  // The folder the draft lives in; the till's other per-screen files go beside it.
  const std::string& folder() const { return _folder; }
  // Temporary copies are named this, or this followed by "." and a random part.
  std::string temp_path() const { return _path + ".tmp"; }

  // Runs after the temporary file is on disk and before it replaces the draft; tests use
  // it to stop a save at its most delicate point.
  std::function<void()> _before_replace;

 private:
  std::string _folder;
  std::string _path;
};

}  // namespace kova
