/*
 * Provides ESC/POS commands as byte strings, fixed ones as constants and those with a number as
 * functions, ready to be joined into a print job.
 */
#pragma once
// ESC/POS command bytes used by the receipt builders.
#include <string>

namespace kova::escpos {

inline const std::string INIT_PRINTER("\x1b\x40", 2);
// The explicit length keeps the final zero byte; built from the literal alone, the string would
// end before it.
inline const std::string ALIGN_LEFT("\x1b\x61\x00", 3);
inline const std::string ALIGN_CENTER("\x1b\x61\x01", 3);
inline const std::string BOLD_ON("\x1b\x45\x01", 3);
inline const std::string BOLD_OFF("\x1b\x45\x00", 3);
inline const std::string TEXT_NORMAL("\x1d\x21\x00", 3);
inline const std::string TEXT_DOUBLE_HEIGHT("\x1d\x21\x01", 3);
inline const std::string REVERSE_ON("\x1d\x42\x01", 3);
inline const std::string REVERSE_OFF("\x1d\x42\x00", 3);
// This cut mode takes a feed amount as a fourth byte.
inline const std::string CUT_PAPER("\x1d\x56\x41\x03", 4);
inline const std::string HRI_NONE("\x1d\x48\x00", 3);

// Only the low byte is sent, so 256 would feed 0 lines.
inline std::string FEED_LINES(int n) {
  return std::string{'\x1b', '\x64', static_cast<char>(n & 0xFF)};
}
inline std::string BARCODE_H(int h) {
  return std::string{'\x1d', '\x68', static_cast<char>(h & 0xFF)};
}
inline std::string BARCODE_W(int w) {
  return std::string{'\x1d', '\x77', static_cast<char>(w & 0xFF)};
}

}  // namespace kova::escpos
