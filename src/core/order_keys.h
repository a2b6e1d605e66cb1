#pragma once
// How the till names a restaurant order: the key it is kept under in the local stores and
// the order type the server files it under.
#include <cstdint>
#include <string>

namespace kova {

// "server:{no}" for an order the server has numbered.
std::string server_order_key(std::int64_t order_no);
// "local:{ref}" for an order only the till knows so far.
std::string local_order_key(const std::string& local_ref);
// The reference inside a "local:" key; any other key as it is.
std::string local_ref_of_key(const std::string& key);

// The server's order type for a screen mode: "dining" DINING, "takeaway" TAKEAWAY,
// "delivery" DELIVERY, "foodapp" APP, "credit" CREDIT; empty for anything that is not a
// mode, so a stored order never claims a type it was not given.
std::string order_type_of_mode(const std::string& mode);

}  // namespace kova
