#pragma once
// The short lists the server sends for the screens' choosers, read once where they enter
// (the bootstrap, the catalogue sync's lists, the cache rows): payment accounts (banks),
// order bookers (waiters and riders on the restaurant screen) and sale areas.
#include <cstdint>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova {

// A payment account: where a tender's money goes.
struct Account {
  std::int64_t id = 0;
  std::string name;  // trimmed; may be empty
};

struct Booker {
  std::int64_t id = 0;
  std::string name;  // trimmed; may be empty
};

struct Area {
  std::int64_t id = 0;
  std::string name;  // trimmed; may be empty
};

// The server names an account's id `t_id` or `id`, a booker's and an area's `id` or
// `t_id`: the first that is set is the id (0 when neither is).
Account read_account(const Json& row);
Booker read_booker(const Json& row);
Area read_area(const Json& row);
// Every row of a list, in order; none when it is not a list.
std::vector<Account> read_accounts(const Json& rows);
std::vector<Booker> read_bookers(const Json& rows);
std::vector<Area> read_areas(const Json& rows);

}  // namespace kova
