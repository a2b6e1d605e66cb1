/*
 * Builds and takes apart the prefixed keys that keep server-numbered and till-only orders apart,
 * and maps screen modes to order types by exact, case-sensitive match.
 */
#include "core/order_keys.h"

namespace kova {
namespace {
const std::string LOCAL_PREFIX = "local:";
}

std::string server_order_key(std::int64_t order_no) { return "server:" + std::to_string(order_no); }

std::string local_order_key(const std::string& local_ref) { return LOCAL_PREFIX + local_ref; }

std::string local_ref_of_key(const std::string& key) {
  // rfind from position 0 tests only the start: "local:A7" gives "A7".
  return key.rfind(LOCAL_PREFIX, 0) == 0 ? key.substr(LOCAL_PREFIX.size()) : key;
}

std::string order_type_of_mode(const std::string& mode) {
  if (mode == "dining") return "DINING";
  if (mode == "takeaway") return "TAKEAWAY";
  if (mode == "delivery") return "DELIVERY";
  if (mode == "foodapp") return "APP";
  if (mode == "credit") return "CREDIT";
  return "";
}

}  // namespace kova
