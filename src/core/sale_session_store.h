#pragma once
// The sales between checkout and their outcome, kept in sales_in_flight.json so that a till
// killed while a save was out finds them again at the next start and finishes them under
// the same client transaction ids (the server recognises a repeat, so none is stored
// twice). The file is replaced whole on every change, owner-only, and removed when no
// sale is left in flight. Never throws.
#include <optional>
#include <string>
#include <vector>

#include "core/sale_session.h"

namespace kova {

inline constexpr const char* SALES_IN_FLIGHT_NAME = "sales_in_flight.json";

class SaleSessionStore {
 public:
  // In `folder`, or in the per-user configuration folder when none is given.
  explicit SaleSessionStore(std::optional<std::string> folder = std::nullopt);

  // Keeps every unfinished session of `sessions`; false when the file could not be written
  // (the earlier copy stays).
  bool save(const std::vector<SaleSession>& sessions);
  // The unfinished sessions left by the last run, oldest first; none when the file is
  // missing or unreadable.
  std::vector<SaleSession> load() const;

  const std::string& path() const { return _path; }

 private:
  std::string _path;
};

}  // namespace kova
