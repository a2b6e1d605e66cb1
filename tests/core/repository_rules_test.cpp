/*
 * Checks that server times are read as wall-clock times and that transaction ids have 36
 * characters and differ between calls.
 */
#include <gtest/gtest.h>

#include "core/repository.h"

namespace kova {
namespace {

TEST(RepositoryRulesTest, ServerTimeAndTransactionIds) {
  // The zone suffix is dropped, not converted: Z and +05:00 both give 09:05.
  EXPECT_EQ(Repository::parse_server_time("2025-03-15T09:05:00.250000Z"),
            Repository::parse_server_time("2025-03-15T09:05:00.250000+05:00"));
  const auto t = Repository::parse_server_time(" 2025-03-15T09:05:00.25-04:00 ");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->time(), QTime(9, 5, 0, 250));
  EXPECT_FALSE(Repository::parse_server_time("2025-03-15 09:05:00"));
  EXPECT_FALSE(Repository::parse_server_time("2025-03-15T09:05"));
  // Seven fraction digits are refused, while six are read.
  EXPECT_FALSE(Repository::parse_server_time("2025-03-15T09:05:00.1234567"));
  EXPECT_EQ(Repository::new_txn_id().size(), 36u);
  EXPECT_NE(Repository::new_txn_id(), Repository::new_txn_id());
}

}  // namespace
}  // namespace kova
