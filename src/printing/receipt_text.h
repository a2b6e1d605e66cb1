#pragma once
// Text rules of the character-grid receipt. Functions on "line text" work on code page
// 437 bytes (one byte per printed character); the case functions take UTF-8.
#include <string>
#include <vector>

namespace kova {

// Greedy word wrap: breaks at white space and after a hyphen inside a word; words longer
// than the line are cut; each produced line is stripped of surrounding spaces.
std::vector<std::string> wrap_words(const std::string& line_text, int width);
// Centres text in a field: the left side gets half the spaces, rounded down, plus one
// when both the spaces and the field are odd.
std::string center_text(const std::string& line_text, int width);
std::string left_text(const std::string& line_text, int width);
std::string right_text(const std::string& line_text, int width);
std::string trim_text(const std::string& text);

// The first letter of every word upper-cased, all other letters lower; an apostrophe after
// a letter stays inside the word ("don't" gives Don't). Letters right after a digit are a
// unit and keep the case they were typed in: "500g" stays 500g, "1L" stays 1L.
std::string title_case(const std::string& utf8);
std::string upper_case(const std::string& utf8);

}  // namespace kova
