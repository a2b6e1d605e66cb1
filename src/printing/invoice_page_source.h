#pragma once
// What template printing needs from the signed-in till: the server's pages fetched with
// its session, the server address, and the tenant's bootstrap (template names).
#include <string>

#include "rules/json.h"

namespace kova {

class InvoicePageSource {
 public:
  virtual ~InvoicePageSource() = default;
  // The HTML of a page outside the API; throws on any failure with a readable message.
  virtual std::string fetch_page(const std::string& path) = 0;
  virtual std::string server_url() const = 0;
  // The bootstrap map; may throw when none can be had.
  virtual Json bootstrap() = 0;
};

}  // namespace kova
