/*
 * Looks up order modes in one fixed table, by key or by order type, with a fallback for unknown
 * input. Most lookups by key go through mode_info; order_type_for_mode asks the shared order keys
 * instead.
 */
#include "restaurant/restaurant_modes.h"

#include <algorithm>
#include <cctype>

#include "core/order_keys.h"

namespace kova::restaurant {

const std::vector<ModeInfo>& modes() {
  // Built on the first call and kept until the program ends, so pointers handed out by mode_info
  // stay valid.
  static const std::vector<ModeInfo> list = {
      {"dining", "Dining", "DINING", "Customer name", "Phone", "Address"},
      {"takeaway", "Take Away", "TAKEAWAY", "Customer name (optional)", "Phone", "Address / Token"},
      {"delivery", "Delivery", "DELIVERY", "Customer name", "Phone", "Delivery address"},
      {"foodapp", "Food App", "APP", "Customer name", "Phone", "Address / App reference"},
      {"credit", "Credit", "CREDIT", "Search credit customer...", "Phone", "Address"},
  };
  return list;
}

const ModeInfo* mode_info(const std::string& key) {
  for (const auto& m : modes())
    if (key == m.key) return &m;
  return nullptr;
}

bool is_mode(const std::string& key) { return mode_info(key) != nullptr; }

std::string order_type_for_mode(const std::string& key) {
  const std::string type = order_type_of_mode(key);
  return type.empty() ? "DINING" : type;
}

std::string mode_for_order_type(const std::string& order_type) {
  std::string upper = order_type;
  // "app" becomes "APP" and so finds "foodapp". The unsigned char parameter matters: toupper is
  // undefined for negative values.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  for (const auto& m : modes())
    if (upper == m.order_type) return m.key;
  return {};
}

std::string button_text_for_mode(const std::string& key) {
  const ModeInfo* m = mode_info(key);
  return m ? m->button_text : "";
}

}  // namespace kova::restaurant
