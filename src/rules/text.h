#pragma once
// Unicode-aware text helpers over UTF-8 std::string, the one place where letter case and
// white space are decided for the whole till.
#include <string>

namespace kova {

// Without leading and trailing white space (ASCII white space and the Unicode spaces).
std::string trim(const std::string& text);
// Full Unicode lower-casing (plain ASCII lower-casing for ASCII text).
std::string to_lower(const std::string& text);
// Full Unicode case folding, for comparing texts without regard to letter case
// ("Straße" and "STRASSE" fold alike).
std::string case_fold(const std::string& text);
// True when both texts fold to the same.
bool equals_ignoring_case(const std::string& a, const std::string& b);

}  // namespace kova
