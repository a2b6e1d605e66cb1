#pragma once
// The receipt printer as the settings file describes it, read once where the settings are
// loaded, and the one rule from paper width to characters per line.
#include <string>

#include "rules/json.h"

namespace kova {

inline constexpr int PAPER_80MM_CHARS = 48;
inline constexpr int PAPER_58MM_CHARS = 32;
// Restaurant slips keep a wider margin on 80 mm paper.
inline constexpr int SLIP_80MM_CHARS = 42;

struct PrintSettings {
  bool use_thermal = true;
  std::string printer_type = "windows";  // never blank
  std::string printer_address;           // trimmed
  int paper_width_mm = 80;               // 58 or 80
  bool open_cash_drawer = true;

  // From the settings map; missing or unreadable members keep the defaults above.
  static PrintSettings from(const Json& settings);
  int receipt_chars() const;
  int slip_chars() const;
};

// The paper width setting in millimetres: 58 when the value reads as the number 58 (a
// number or a text), else 80.
int paper_width_mm(const Json& value);
// Characters per line of a receipt and of a restaurant slip on that paper.
int receipt_chars(int paper_width_mm);
int slip_chars(int paper_width_mm);

}  // namespace kova
