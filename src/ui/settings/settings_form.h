#pragma once
// The settings dialog's values apart from its widgets: how each field is read from the
// settings file and written back, and which fields depend on which.
#include <array>
#include <string>

namespace kova {

class Settings;

inline constexpr std::array<int, 5> SYNC_MINUTES_CHOICES{5, 10, 20, 30, 60};
inline constexpr int TERMINAL_CODE_MAX = 4;

struct SettingsFormValues {
  std::string server_url;
  int connect_timeout = 5;
  int request_timeout = 20;
  bool verify_ssl = true;
  std::string app_mode = "pos";  // "pos" or "restaurant"
  std::string terminal;
  std::string device_id;
  bool auto_print = true;
  bool allow_offline = true;
  bool use_cache = true;
  bool trust_cache = false;
  bool offline_first = false;
  bool auto_sync = false;  // offline_first_sync == "interval"
  int sync_minutes = 30;   // one of SYNC_MINUTES_CHOICES
  bool use_thermal = true;
  std::string printer_type = "windows";  // "windows", "network" or "usb"
  std::string printer_address;
  int paper_width = 80;  // 80 or 58
};

// Values as the dialog shows them: unknown choices fall back to the first entry, a sync
// period outside the list shows 5 minutes, a missing or zero one 30. Makes the device id
// (and saves it) on first use.
SettingsFormValues load_form(Settings& settings);
// Writes every field the dialog edits into `settings` (in memory; the caller saves).
void store_form(const SettingsFormValues& values, Settings& settings);

// The terminal code as stored: trimmed, upper case, at most four characters.
std::string terminal_code(const std::string& typed);

// Which controls may be used, from the four switches they depend on.
struct FormEnabling {
  bool sync_choice = false;  // "Sync manually" / "Auto-sync every"
  bool sync_minutes = false;
  bool trust_cache = false;
  bool printer = false;  // printer type, address, paper width, "Test print"
};
FormEnabling form_enabling(bool offline_mode, bool auto_sync, bool use_cache, bool use_thermal);

}  // namespace kova
