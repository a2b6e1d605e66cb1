#pragma once
// Turns the bytes of a fetched page into UTF-8 text using the reply's declared charset.
#include <string>

namespace kova {

// The charset named in a Content-Type value, lower-cased; empty when none.
std::string declared_charset(const std::string& content_type);
// UTF-8 and undeclared text pass unchanged; ISO-8859-1 and windows-1252 are converted.
// Other charsets pass unchanged.
std::string page_text_as_utf8(const std::string& body, const std::string& content_type);

}  // namespace kova
