// The one yes/no reader of the till: tenant settings, local settings, product records,
// receipt switches and server replies all read flags through it.
#include <gtest/gtest.h>

#include "rules/num.h"

namespace kova {
namespace {

TEST(Flag, ReadsEveryFormAFlagArrivesIn) {
  struct Case {
    Json value;
    std::optional<bool> read;
  };
  const Case cases[] = {
      {true, true},
      {false, false},
      {1, true},
      {0, false},
      {2, true},
      {-1, true},
      {1.0, true},
      {0.0, false},
      {"true", true},
      {" TRUE ", true},
      {"1", true},
      {"yes", true},
      {"Yes", true},
      {"on", true},
      {"ON\t", true},
      {"false", false},
      {"0", false},
      {"no", false},
      {"off", false},
      {"", false},
      {"  ", false},
      {"maybe", {}},
      {"1.0", {}},
      {"2", {}},
      {nullptr, {}},
      {Json::array({1}), {}},
      {Json::object(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(read_flag(c.value), c.read);
    EXPECT_EQ(truthy(c.value), c.read.value_or(false));
    EXPECT_EQ(truthy(c.value, true), c.value.is_null() ? true : c.read.value_or(false));
  }
}

}  // namespace
}  // namespace kova
