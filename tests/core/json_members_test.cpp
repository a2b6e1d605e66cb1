// The lenient member readers every screen shares: wrong kinds and missing members fall back.
#include "core/json_members.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

// Reads one fixed row, holding a member of each JSON kind, through the member readers and checks
// what each returns. The row is shared and constant, so the tests do not depend on their order. A
// failed loop case prints its key.
const Json ROW = Json::parse(R"({"name": "  Table 5 ", "no": 12, "ref": "", "zero": 0,
  "rate": "1,250.50", "flag": true, "list": [1], "map": {"a": 1}, "nothing": null,
  "frac": 2.5})");

TEST(JsonMembers, TextAcceptsTextAndWholeNumbersOnly) {
  struct Case {
    const char* key;
    const char* text;
    const char* trimmed;
  };
  for (const Case& c : {Case{"name", "  Table 5 ", "Table 5"}, Case{"no", "12", "12"},
                        Case{"frac", "", ""}, Case{"flag", "", ""}, Case{"map", "", ""},
                        Case{"nothing", "", ""}, Case{"missing", "", ""}}) {
    EXPECT_EQ(text_member(ROW, c.key), c.text) << c.key;
    EXPECT_EQ(trimmed_member(ROW, c.key), c.trimmed) << c.key;
  }
  // A value that is not an object is read as if the member were missing.
  EXPECT_EQ(text_member(Json::array({1}), "name"), "");
  EXPECT_EQ(text_member(Json("text"), "name"), "");
}

TEST(JsonMembers, NumbersFollowTheTillNumberRule) {
  EXPECT_EQ(int_member(ROW, "no"), 12);
  // The comma is dropped and the fraction cut off, so "1,250.50" reads as 1250 here and as 1250.5
  // through num_member.
  EXPECT_EQ(int_member(ROW, "rate"), 1250);
  EXPECT_DOUBLE_EQ(num_member(ROW, "rate"), 1250.5);
  EXPECT_EQ(int_member(ROW, "flag"), 1);
  for (const char* key : {"ref", "list", "map", "nothing", "missing"}) {
    EXPECT_EQ(int_member(ROW, key), 0) << key;
    EXPECT_EQ(num_member(ROW, key), 0.0) << key;
  }
  EXPECT_EQ(int_member(Json(nullptr), "no"), 0);
}

TEST(JsonMembers, FirstSetMemberWins) {
  // An empty text counts as unset, and the text found is returned trimmed.
  EXPECT_EQ(first_text(ROW, {"ref", "missing", "name"}), "Table 5");
  EXPECT_EQ(first_text(ROW, {"ref", "nothing"}), "");
  // 0 is not an id: the next key is read.
  EXPECT_EQ(first_int(ROW, {"zero", "no"}), 12);
  EXPECT_EQ(first_int(ROW, {"ref", "missing"}), 0);
}

TEST(JsonMembers, MapsAndFallbacks) {
  EXPECT_EQ(object_member(ROW, "map"), Json({{"a", 1}}));
  EXPECT_EQ(object_member(ROW, "list"), Json::object());
  // Only null gives way to the fallback here; a stored 0 is a real value and stays.
  EXPECT_EQ(member_or(ROW, "nothing", 80), Json(80));
  EXPECT_EQ(member_or(ROW, "zero", 80), Json(0));
  EXPECT_TRUE(member_of(ROW, "missing").is_null());
}

}  // namespace
}  // namespace kova
