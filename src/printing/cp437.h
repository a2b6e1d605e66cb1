#pragma once
// Code page 437, the receipt printers' default character set.
#include <string>

namespace kova {

// UTF-8 text to code page 437, one byte per code point; characters the code page lacks
// become "?".
std::string encode_cp437(const std::string& utf8);
// One code page 437 byte as UTF-8 text.
std::string decode_cp437(unsigned char byte);

}  // namespace kova
