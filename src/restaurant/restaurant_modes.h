#pragma once
// The five order modes of the restaurant screen: their keys, button texts, order types,
// context-bar placeholders and what each requires before an order is sent.
#include <string>
#include <vector>

namespace kova::restaurant {

struct ModeInfo {
  const char* key;
  const char* button_text;
  const char* order_type;
  const char* name_placeholder;
  const char* phone_placeholder;
  const char* address_placeholder;
};

// In mode-bar order: dining, takeaway, delivery, foodapp, credit.
const std::vector<ModeInfo>& modes();
// The mode of `key`, or null for a key that is not a mode.
const ModeInfo* mode_info(const std::string& key);
bool is_mode(const std::string& key);
// "DINING" for anything that is not a mode.
std::string order_type_for_mode(const std::string& key);
// "DINING" -> "dining", "APP" -> "foodapp" (case-insensitive); empty for an unknown type.
std::string mode_for_order_type(const std::string& order_type);
std::string button_text_for_mode(const std::string& key);

}  // namespace kova::restaurant
