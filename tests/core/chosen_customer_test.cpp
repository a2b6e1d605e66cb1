// The one rule both screens apply a picked customer by.
#include "core/chosen_customer.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

// Zero can stand for a refusal in the table because the reader accepts positive ids: a zero t_id
// is passed over in favour of id, and -3 is refused.
struct IdCase {
  const char* row;
  std::int64_t id;  // 0: refused
};

TEST(ChosenCustomer, TakesTheIdFromTIdThenIdAndRefusesARowWithoutOne) {
  const IdCase cases[] = {
      {R"({"t_id": 7, "id": 9})", 7},
      {R"({"t_id": "", "id": 9})", 9},
      {R"({"t_id": null, "id": "12"})", 12},
      {R"({"t_id": 0, "id": 9})", 9},  // a zero t_id is passed over, not taken
      {R"({"t_id": " 15 ", "name": "x"})", 15},
      {R"({"id": "abc"})", 0},
      {R"({"id": -3})", 0},
      {R"({"name": "No id"})", 0},
      {R"([1, 2])", 0},
  };
  // Each row is valid JSON, the array included, so a refusal comes from the reader and not from
  // the parser.
  for (const IdCase& c : cases) {
    const auto chosen = read_chosen_customer(Json::parse(c.row));
    if (c.id == 0) {
      EXPECT_FALSE(chosen.has_value()) << c.row;
    } else {
      // The assertion ends the test here on an empty result; going on would dereference an empty
      // optional.
      ASSERT_TRUE(chosen.has_value()) << c.row;
      EXPECT_EQ(chosen->id, c.id) << c.row;
    }
  }
}

TEST(ChosenCustomer, ReadsTrimmedTextThePhoneFallbackAndNumbersGivenAsText) {
  // A mobile of spaces counts as missing, so phone is used; the last check shows mobile winning
  // when both are filled. The comma in "1,250.50" is dropped before conversion, and a null
  // booker_id reads as 0.
  const auto chosen = read_chosen_customer(Json::parse(R"({
      "id": 4, "name": "  Bilal Traders ", "mobile": "  ", "phone": " 0300 1234567 ",
      "address": 12, "rate_type": " wholesale ", "balance": "1,250.50",
      "default_tax": 5, "area_id": "3", "booker_id": null})"));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->name, "Bilal Traders");
  EXPECT_EQ(chosen->phone, "0300 1234567");
  EXPECT_EQ(chosen->address, "12");
  EXPECT_EQ(chosen->rate_type, "wholesale");
  EXPECT_DOUBLE_EQ(chosen->balance, 1250.5);
  EXPECT_DOUBLE_EQ(chosen->default_tax, 5);
  EXPECT_EQ(chosen->area_id, 3);
  EXPECT_EQ(chosen->booker_id, 0);
  EXPECT_EQ(
      read_chosen_customer(Json::parse(R"({"id": 4, "mobile": "0311", "phone": "0300"})"))->phone,
      "0311");
}

}  // namespace
}  // namespace kova
