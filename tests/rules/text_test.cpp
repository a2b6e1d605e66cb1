/*
 * Checks folding, lowercasing, comparing and trimming of UTF-8 text beyond ASCII, where folding
 * may change the number of letters.
 */
#include "rules/text.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(Text, FoldsAndLowersWithFullUnicodeRules) {
  struct Case {
    const char* text;
    const char* folded;
    const char* lower;
  };
  const Case cases[] = {
      {"P101-Ab", "p101-ab", "p101-ab"},
      {"Straße", "strasse", "straße"},
      {"STRASSE", "strasse", "strasse"},
      {"ΣΑΣ", "σασ", "σας"},
      {"ﬁle", "file", "ﬁle"},
      {"ÀÉÎ", "àéî", "àéî"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(case_fold(c.text), c.folded) << c.text;
  }
  EXPECT_EQ(to_lower("ÀÉÎ ABC"), "àéî abc");
  // Equal because both sides fold to "strasse"; lowercasing alone would leave the ß in place.
  EXPECT_TRUE(equals_ignoring_case("Straße", "STRASSE"));
  EXPECT_FALSE(equals_ignoring_case("P101", "P102"));
}

// Only outer space goes; the one inside "Ä b" stays.
TEST(Text, TrimsAsciiAndUnicodeSpace) {
  EXPECT_EQ(trim("  P101 \t\n"), "P101");
  EXPECT_EQ(trim("\xC2\xA0"
                 "Ä b\xE2\x80\x83"),
            "Ä b");
  EXPECT_EQ(trim("   "), "");
}

}  // namespace
}  // namespace kova
