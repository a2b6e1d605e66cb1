#pragma once
// What goes to the kitchen for one KOT press: the lines it has not seen yet, and how they
// are split into tickets (per kitchen category or one ticket), online from the server's
// reply and offline from the lines themselves. No widgets, no printing.
#include <cstdint>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova::restaurant {

struct KotTicket {
  std::int64_t category_id = 0;  // 0 for a single ticket
  std::string category_name;     // empty for a single ticket
  Json items = Json::array();
};

// Each line's quantity minus what the kitchen already has (`printed_qty`, absent = 0),
// rounded to 2 decimals; lines with nothing new are left out.
Json kot_delta_items(const Json& payload);

// Tickets after a successful KOT. None when the reply's `pushed_count` is not positive.
// Category-wise replies give one ticket per listed category (in the reply's order) that
// has lines; lines of unlisted categories are then left off. Otherwise one ticket.
std::vector<KotTicket> online_kot_tickets(const Json& reply, const Json& payload);

// Tickets of a KOT recorded offline: none without new lines; one ticket unless
// `category_wise`, else one per category present (in order of first line), named from the
// cached category rows (id `t_id`/`id`, name `name`/`cat_name`).
std::vector<KotTicket> offline_kot_tickets(const Json& payload, bool category_wise,
                                           const std::vector<Json>& categories);

// The payload with every line's `printed_qty` set to its `qty`.
Json mark_all_printed(Json payload);
// The payload with the quantities of every product in `ticket` (an order as a kitchen ticket
// carried it) counted as printed, line by line; lines added after the ticket keep theirs.
Json mark_printed_as_sent(Json payload, const Json& ticket);

}  // namespace kova::restaurant
