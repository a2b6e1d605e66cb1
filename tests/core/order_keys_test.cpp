// Restaurant order keys and the order type of each screen mode.
#include "core/order_keys.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(OrderKeys, ServerAndLocalKeysRoundTrip) {
  EXPECT_EQ(server_order_key(42), "server:42");
  EXPECT_EQ(local_order_key("R-7"), "local:R-7");
  // The local prefix is removed only where it is present: a server key and a bare reference come
  // back unchanged.
  EXPECT_EQ(local_ref_of_key(local_order_key("R-7")), "R-7");
  EXPECT_EQ(local_ref_of_key("server:42"), "server:42");
  EXPECT_EQ(local_ref_of_key("R-7"), "R-7");
}

TEST(OrderKeys, OrderTypeOfEachModeAndNoneForTheUnknown) {
  // Matching is exact, so Dining with a capital yields nothing, just like an unknown mode. The
  // type is not simply the mode in capitals either: foodapp becomes APP.
  const std::pair<const char*, const char*> cases[] = {{"dining", "DINING"},
                                                       {"takeaway", "TAKEAWAY"},
                                                       {"delivery", "DELIVERY"},
                                                       {"foodapp", "APP"},
                                                       {"credit", "CREDIT"},
                                                       {"Dining", ""},
                                                       {"", ""},
                                                       {"bar", ""}};
  // Streaming the mode names the failing pair, since all of them share this line.
  for (const auto& [mode, type] : cases) EXPECT_EQ(order_type_of_mode(mode), type) << mode;
}

}  // namespace
}  // namespace kova
