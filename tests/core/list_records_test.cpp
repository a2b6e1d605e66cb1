// The choosers' lists as the server may send them: a bank named by `t_id` or `id`, a
// booker by `id` or `t_id`, names with stray spaces, rows that are not maps.
#include "core/list_records.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(ListRecords, AnIdInEitherFormIsReadOnBothScreens) {
  struct Case {
    Json row;
    std::int64_t account_id;
    std::int64_t booker_id;
    std::string name;
  } const cases[] = {
      {{{"t_id", 4}, {"name", "Meezan Bank"}}, 4, 4, "Meezan Bank"},
      {{{"id", 5}, {"name", " Cash in Hand "}}, 5, 5, "Cash in Hand"},
      // Both given: each kind reads the server's own first name for its id.
      {{{"id", 6}, {"t_id", 7}, {"name", "Both"}}, 7, 6, "Both"},
      // An id of 0 or blank is none: the other form is read.
      {{{"t_id", 0}, {"id", 3}}, 3, 3, ""},
      {{{"id", ""}, {"t_id", "8"}}, 8, 8, ""},
      {{{"name", 12}}, 0, 0, "12"},
      {Json("not a row"), 0, 0, ""},
  };
  for (const Case& c : cases) {
    const Account account = read_account(c.row);
    const Booker booker = read_booker(c.row);
    EXPECT_EQ(account.id, c.account_id) << c.row.dump();
    EXPECT_EQ(booker.id, c.booker_id) << c.row.dump();
    EXPECT_EQ(read_area(c.row).id, c.booker_id) << c.row.dump();
    EXPECT_EQ(account.name, c.name) << c.row.dump();
    EXPECT_EQ(booker.name, c.name) << c.row.dump();
  }
}

TEST(ListRecords, AListKeepsItsOrderAndAnythingElseIsEmpty) {
  const std::vector<Account> banks =
      read_accounts(Json::parse(R"([{"t_id": 2, "name": "B"}, {"id": 1, "name": "A"}, 5])"));
  ASSERT_EQ(banks.size(), 3u);
  EXPECT_EQ(banks[0].id, 2);
  EXPECT_EQ(banks[1].name, "A");
  EXPECT_EQ(banks[2].id, 0);
  EXPECT_TRUE(read_bookers(Json::object()).empty());
  EXPECT_TRUE(read_areas(nullptr).empty());
}

}  // namespace
}  // namespace kova
