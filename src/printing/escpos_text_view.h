#pragma once
// ESC/POS bytes read back as text for people: commands dropped, code page 437 shown as
// UTF-8, a logo as "[logo W x H dots]", a barcode as "[barcode CODE128 digits]", the cut
// as "[cut]". Bold lines are marked with "**" on both sides, reversed lines with "▐ ".
#include <string>

namespace kova {

std::string escpos_text_view(const std::string& bytes);

}  // namespace kova
