#pragma once
// Server invoice template pages made printable as local files in the print folder.
#include <string>
#include <vector>

namespace kova {

inline const std::vector<std::string> RETURN_TYPES = {"cash_return", "credit_return",
                                                      "vendor_return"};
inline const std::vector<std::string> THERMAL_TEMPLATES = {"t1", "t2", "t3", "t4", "t5"};
inline constexpr const char* DEFAULT_TEMPLATE = "t1";
inline constexpr const char* PRINT_FOLDER = "kova_prints";

// Whether a template name (trimmed, any case) is one of the narrow receipt templates.
bool is_thermal(const std::string& name);
// "return", "quotation" or "sale" for a sale type.
std::string suffix_for(const std::string& saletype);
// /invoices/invoice-templates/<template>/<invoice_no>/<suffix>/
std::string build_print_path(const std::string& invoice_no, const std::string& saletype,
                             const std::string& template_name = DEFAULT_TEMPLATE);

// Adds a base element pointing at the server (so relative style sheets and images load)
// and, with `autoprint`, a script that prints and closes the page once it has loaded.
std::string inject_page_script(const std::string& html, const std::string& base_url,
                               bool autoprint);
std::string autoprint_script();

// The print folder's name: "kova_prints" followed by the user's id where the temporary
// folder is shared by every user ("kova_prints-1000"), so each user has a folder of their own.
std::string print_folder_name();
// <temp>/<print_folder_name()>, created when missing as a folder only its user can enter.
std::string print_folder();
// <print folder>/invoice_<name>.html; path separators in `name` become "-" so a number can
// never point outside the folder.
std::string print_file_path(const std::string& name);
// Writes `text` as UTF-8, replacing the file whole (a link in its place is replaced, never
// followed), after checking the folder is still the user's private one; throws
// std::runtime_error with the reason.
void write_page_file(const std::string& path, const std::string& text);

}  // namespace kova
