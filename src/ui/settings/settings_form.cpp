/*
 * Converts between the stored settings and the plain values the cards show. load_form() fills in
 * defaults and brings odd stored values into what the widgets can display; store_form() writes the
 * values back with fallbacks for empty ones, but only in memory, so the caller must save. The two
 * must agree on key names and on the stored words, such as "interval" and "manual".
 * form_enabling() holds the rules for which fields can be used, without touching a widget.
 */
#include "ui/settings/settings_form.h"

#include <QString>
#include <algorithm>

#include "core/settings.h"
#include "ui/qt_text.h"

namespace kova {
namespace {

// The first entry doubles as the default: an app mode of "kiosk" gives "pos". The list must not be
// empty, because its first entry is read without a check.
std::string one_of(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed) {
    if (value == a) return value;
  }
  return *allowed.begin();
}

}  // namespace

SettingsFormValues load_form(Settings& settings) {
  SettingsFormValues v;
  v.server_url = settings.server_url();
  // Same limits as the card's spin boxes: 0 becomes 1 and 90 becomes 60. Clamping is done in long
  // long before the cast, so a huge stored number can't overflow the int.
  v.connect_timeout =
      static_cast<int>(std::clamp<long long>(settings.get_int("connect_timeout", 5), 1, 60));
  v.request_timeout =
      static_cast<int>(std::clamp<long long>(settings.get_int("request_timeout", 20), 5, 300));
  v.verify_ssl = settings.get_bool("verify_ssl", true);
  v.app_mode = one_of(settings.get_string("app_mode", "pos"), {"pos", "restaurant"});
  v.terminal = settings.get_string("terminal");
  v.device_id = settings.device_id();
  v.auto_print = settings.get_bool("auto_print", true);
  v.allow_offline = settings.get_bool("allow_offline", true);
  v.use_cache = settings.get_bool("use_cache", true);
  v.trust_cache = settings.get_bool("trust_cache", false);
  v.offline_first = settings.get_bool("offline_first", false);
  // Only the exact word "interval" turns automatic sync on; any other text means manual.
  v.auto_sync = settings.get_string("offline_first_sync", "manual") == "interval";
  long long minutes = settings.get_int("offline_first_sync_minutes", 30);
  // Zero counts as not set and becomes 30 before the look-up. Other numbers missing from the
  // choices, negative ones included, fall back to the first choice, so the box has an entry to
  // select.
  if (minutes == 0) minutes = 30;
  const bool listed = std::find(SYNC_MINUTES_CHOICES.begin(), SYNC_MINUTES_CHOICES.end(),
                                minutes) != SYNC_MINUTES_CHOICES.end();
  v.sync_minutes = listed ? static_cast<int>(minutes) : SYNC_MINUTES_CHOICES.front();
  v.use_thermal = settings.get_bool("use_thermal", true);
  v.printer_type =
      one_of(settings.get_string("printer_type", "windows"), {"windows", "network", "usb"});
  v.printer_address = settings.get_string("printer_address");
  // Just two widths exist: a stored 58 stays, anything else becomes 80.
  v.paper_width = settings.get_int("paper_width", 80) == 58 ? 58 : 80;
  return v;
}

void store_form(const SettingsFormValues& v, Settings& settings) {
  settings.set_server_url(v.server_url);
  settings["connect_timeout"] = v.connect_timeout;
  settings["request_timeout"] = v.request_timeout;
  settings["verify_ssl"] = v.verify_ssl;
  settings["app_mode"] = v.app_mode.empty() ? "pos" : v.app_mode;
  settings["terminal"] = terminal_code(v.terminal);
  settings["auto_print"] = v.auto_print;
  settings["allow_offline"] = v.allow_offline;
  settings["use_cache"] = v.use_cache;
  settings["trust_cache"] = v.trust_cache;
  settings["offline_first"] = v.offline_first;
  settings["offline_first_sync"] = v.auto_sync ? "interval" : "manual";
  // Guards against values that didn't come through load_form(), such as a zero from a box with
  // nothing selected.
  settings["offline_first_sync_minutes"] = v.sync_minutes > 0 ? v.sync_minutes : 30;
  settings["use_thermal"] = v.use_thermal;
  settings["printer_type"] = v.printer_type.empty() ? "windows" : v.printer_type;
  settings["printer_address"] = to_std(to_qt(v.printer_address).trimmed());
  settings["paper_width"] = v.paper_width > 0 ? v.paper_width : 80;
}

std::string terminal_code(const std::string& typed) {
  // The order matters. Blanks go first so they don't use up the length, and the cut comes last
  // because upper-casing can lengthen text: "ß" becomes "SS".
  return to_std(to_qt(typed).trimmed().toUpper().left(TERMINAL_CODE_MAX));
}

FormEnabling form_enabling(bool offline_mode, bool auto_sync, bool use_cache, bool use_thermal) {
  FormEnabling e;
  e.sync_choice = offline_mode;
  // Needs both: with Offline Mode off, an interval choice that is still ticked leaves the minutes
  // disabled.
  e.sync_minutes = offline_mode && auto_sync;
  e.trust_cache = use_cache;
  e.printer = use_thermal;
  return e;
}

}  // namespace kova
