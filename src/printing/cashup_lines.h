#pragma once
// What an X or Z report says, line by line, before it is laid out: the same lines go to
// the thermal printer, the drawn page and the screen.
#include <string>
#include <vector>

#include "core/cashup_report.h"

namespace kova {

struct CashupLine {
  enum class Kind { title, heading, row, text, rule, warning };
  Kind kind = Kind::text;
  std::string left;   // UTF-8
  std::string right;  // rows: the amount or figure, never shortened
};

std::vector<CashupLine> cashup_lines(const CashupReport& report, const std::string& shop_name = {});

// "2 sales and 1 return made with no shift open, cash 12.50".
std::string cashup_no_shift_text(const NoShiftSales& n);

// "16 Dec 2026 18:02" in local time, as the report prints it.
std::string cashup_time(double unix_seconds);

}  // namespace kova
