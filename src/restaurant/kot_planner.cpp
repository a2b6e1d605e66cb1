/*
 * Decides which order lines go to the kitchen and on which tickets, and records what was printed.
 * kot_delta_items() supplies the new quantities to both ticket builders, which group them by the
 * server's category list or by the lines' own category ids. The mark functions return a payload
 * with updated printed_qty values, and the next delta is measured against those.
 */
#include "restaurant/kot_planner.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/json_members.h"
#include "rules/num.h"
#include "rules/text.h"

namespace kova::restaurant {

namespace {

// Returns a reference into the payload, or to a static empty array that outlives the call, so
// callers can loop without checks. The payload must outlive its use.
const Json& items_of(const Json& payload) {
  static const Json none = Json::array();
  return payload.is_object() && payload.contains("items") && payload["items"].is_array()
             ? payload["items"]
             : none;
}

}  // namespace

Json kot_delta_items(const Json& payload) {
  Json out = Json::array();
  for (const Json& line : items_of(payload)) {
    if (!line.is_object()) continue;
    // Rounding comes before the comparison, so a floating-point remainder does not count as new
    // food: 0.3 minus 0.2 becomes exactly the 0.1 to send.
    const double delta = round_to(num_member(line, "qty") - num_member(line, "printed_qty"), 2);
    // A quantity reduced below what was printed gives a negative delta and is left out.
    if (delta <= 0) continue;
    Json copy = line;
    copy["qty"] = delta;
    out.push_back(copy);
  }
  return out;
}

std::vector<KotTicket> online_kot_tickets(const Json& reply, const Json& payload) {
  if (int_member(reply, "pushed_count") <= 0) return {};
  Json lines = kot_delta_items(payload);
  // The server reports pushed lines although nothing is new by local count, so the full order is
  // printed.
  if (lines.empty()) lines = items_of(payload);
  // The reply may carry the flag as a boolean or as a number.
  const bool category_wise =
      reply.is_object() && reply.contains("kot_category_wise") &&
      (reply["kot_category_wise"].is_boolean() ? reply["kot_category_wise"].get<bool>()
                                               : int_member(reply, "kot_category_wise") != 0);
  const Json categories =
      reply.is_object() && reply.contains("kot_categories") && reply["kot_categories"].is_array()
          ? reply["kot_categories"]
          : Json::array();
  std::vector<KotTicket> tickets;
  if (category_wise && !categories.empty()) {
    for (const Json& c : categories) {
      const std::int64_t id = int_member(c, "category_id");
      KotTicket t;
      t.category_id = id;
      t.category_name = trimmed_member(c, "category_name");
      for (const Json& line : lines)
        if (int_member(line, "category_id") == id) t.items.push_back(line);
      if (!t.items.empty()) tickets.push_back(std::move(t));
    }
    // When no listed category matches a line, control falls through to the single ticket, so the
    // order still prints.
    if (!tickets.empty()) return tickets;
  }
  KotTicket one;
  one.items = lines;
  tickets.push_back(std::move(one));
  return tickets;
}

std::vector<KotTicket> offline_kot_tickets(const Json& payload, bool category_wise,
                                           const std::vector<Json>& categories) {
  const Json lines = kot_delta_items(payload);
  // Unlike online, no server count speaks for a print here, so an empty delta means no ticket.
  if (lines.empty()) return {};
  if (!category_wise) {
    KotTicket one;
    one.items = lines;
    return {one};
  }
  std::map<std::int64_t, std::string> names;
  for (const Json& row : categories) {
    std::int64_t id = int_member(row, "t_id");
    if (id == 0) id = int_member(row, "id");
    std::string name = trimmed_member(row, "name");
    if (name.empty()) name = trimmed_member(row, "cat_name");
    // The first name found for an id stays; later rows with the same id are ignored.
    if (!name.empty() && !names.count(id)) names[id] = name;
  }
  std::vector<KotTicket> tickets;
  for (const Json& line : lines) {
    const std::int64_t id = int_member(line, "category_id");
    // Searching the vector keeps the tickets in order of first appearance. Lines of categories 5,
    // 2, 5 give ticket 5 with two lines, then ticket 2 with one.
    auto it = tickets.begin();
    while (it != tickets.end() && it->category_id != id) ++it;
    if (it == tickets.end()) {
      KotTicket t;
      t.category_id = id;
      auto named = names.find(id);
      t.category_name = named != names.end() ? named->second
                        : id == 0            ? "Uncategorized"
                                             : "Category " + std::to_string(id);
      tickets.push_back(std::move(t));
      // push_back() may move the vector's storage, so the iterator is taken afresh.
      it = tickets.end() - 1;
    }
    it->items.push_back(line);
  }
  return tickets;
}

Json mark_all_printed(Json payload) {
  if (payload.is_object() && payload.contains("items") && payload["items"].is_array()) {
    for (Json& line : payload["items"])
      if (line.is_object()) line["printed_qty"] = line.contains("qty") ? line["qty"] : Json(0);
  }
  return payload;
}

Json mark_printed_as_sent(Json payload, const Json& ticket) {
  if (!payload.is_object() || !payload.contains("items") || !payload["items"].is_array())
    return payload;
  const auto product_of = [](const Json& line) {
    const std::int64_t id = int_member(line, "product_id");
    return id > 0 ? id : int_member(line, "id");
  };
  std::map<std::int64_t, double> sent;  // product -> quantity the ticket carried
  for (const Json& line : items_of(ticket)) sent[product_of(line)] += num_member(line, "qty");
  for (Json& line : payload["items"]) {
    if (!line.is_object()) continue;
    // A reference to what the ticket still has for this product, used up line by line. A ticket
    // with 3 against two lines of 2 credits the first with 2 and the second with 1, so 1 remains
    // to print.
    double& left = sent[product_of(line)];
    const double qty = num_member(line, "qty");
    const double give = std::min(qty, left);
    left -= give;
    // Only ever raises the mark, so a line credited with more by another print keeps it.
    if (give > num_member(line, "printed_qty")) line["printed_qty"] = round_to(give, 2);
  }
  return payload;
}

}  // namespace kova::restaurant
