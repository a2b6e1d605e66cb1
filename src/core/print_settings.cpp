/*
 * Reads printer settings from JSON over the struct's defaults and derives line lengths from the
 * paper width, which paper_width_mm() reduces to 58 or 80.
 */
#include "core/print_settings.h"

#include "core/json_members.h"
#include "rules/num.h"

namespace kova {

PrintSettings PrintSettings::from(const Json& settings) {
  PrintSettings p;
  if (const auto flag = read_flag(member_of(settings, "use_thermal"))) p.use_thermal = *flag;
  const std::string type = trimmed_member(settings, "printer_type");
  // A blank type leaves the default in place, while a blank address is stored as it is.
  if (!type.empty()) p.printer_type = type;
  p.printer_address = trimmed_member(settings, "printer_address");
  // The member of the same name hides the free function here, hence the qualifier.
  p.paper_width_mm = kova::paper_width_mm(member_of(settings, "paper_width"));
  if (const auto flag = read_flag(member_of(settings, "open_cash_drawer")))
    p.open_cash_drawer = *flag;
  return p;
}

int PrintSettings::receipt_chars() const { return kova::receipt_chars(paper_width_mm); }

int PrintSettings::slip_chars() const { return kova::slip_chars(paper_width_mm); }

int paper_width_mm(const Json& value) {
  if (!value.is_number() && !value.is_string()) return 80;
  // Only exactly 58 selects narrow paper; 57 or 58.5 gives 80.
  return _num(value, 80.0) == 58.0 ? 58 : 80;
}

int receipt_chars(int paper_width_mm) {
  return paper_width_mm == 58 ? PAPER_58MM_CHARS : PAPER_80MM_CHARS;
}

int slip_chars(int paper_width_mm) {
  return paper_width_mm == 58 ? PAPER_58MM_CHARS : SLIP_80MM_CHARS;
}

}  // namespace kova
