// The two blank rules side by side: a form field that is falsy, and a value never given.
// They differ exactly on 0, false and empty lists: a watermark or status of 0 is kept, a
// quantity or id of 0 is none.
#include <gtest/gtest.h>

#include "rules/num.h"

namespace kova {
namespace {

TEST(Blank, AFalsyFieldAndAValueNotGivenDifferOnlyOnZeroFalseAndEmptyLists) {
  struct Case {
    Json value;
    bool blank;
    bool missing;
  };
  const Case cases[] = {
      {Json(), true, true},
      {"", true, true},
      {0, true, false},
      {0.0, true, false},
      {false, true, false},
      {Json::array(), true, false},
      {Json::object(), true, false},
      {"0", false, false},
      {" ", false, false},
      {7, false, false},
      {true, false, false},
      {"2026-09-08 10:00:00", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_is_blank(c.value), c.blank) << c.value.dump();
    EXPECT_EQ(is_missing(c.value), c.missing) << c.value.dump();
  }
}

}  // namespace
}  // namespace kova
