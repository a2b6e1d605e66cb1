/*
 * Keeps restaurant orders in SQLite and moves each from pending to settled or cancelled, with its
 * table's status and invoice kept in step. Saving, kitchen printing, pre-printing and settling
 * share one path: _existing finds the order, _upsert merges the payload into an Order and marks
 * the table, the method adds its own change, and _write stores the row before the commit.
 * Cancelling and shifting start from a stored order found by number. Every public method takes the
 * store's lock before it touches the database.
 */
#include "restaurant_service.h"

#include <cmath>
#include <map>
#include <optional>

#include "catalogue_queries.h"
#include "core/sqlite_db.h"
#include "dev_store.h"
#include "http_util.h"

namespace kova::devserver {
namespace {

// Maps the payload's mode to the type stored in the order row. Note that foodapp becomes APP, so
// the type is not simply the mode in upper case; pending accepts the right-hand names and settle
// compares against them.
const std::map<std::string, std::string> ORDER_TYPES = {{"dining", "DINING"},
                                                        {"takeaway", "TAKEAWAY"},
                                                        {"delivery", "DELIVERY"},
                                                        {"foodapp", "APP"},
                                                        {"credit", "CREDIT"}};

// Rounds to two decimals, halves away from zero: 10.126 becomes 1012.6, then 1013, then 10.13. It
// also removes binary residue, so 0.3 - 0.1 counts as 0.2.
double _r2(double v) { return std::round(v * 100.0) / 100.0; }

// One restaurant_orders row in memory. The status is pending, settled or cancelled, and a table_id
// of 0 means the order has no table. The header repeats several of the columns, which _write
// brings into line.
struct Order {
  std::int64_t order_no = 0;
  std::string local_ref, order_type, status;
  std::int64_t table_id = 0;
  std::int64_t kot_batches = 0;
  Json header, items, totals, settlement;
};

// Reads the newest order that matches the condition, or nothing. The condition is pasted into the
// SQL, so callers pass fixed text with placeholders and supply the values through bind. The column
// indexes below follow the order of the SELECT list.
std::optional<Order> _read(SqliteDb& db, const std::string& where,
                           const std::function<void(SqliteStmt&)>& bind) {
  SqliteStmt st = db.prepare(
      "SELECT order_no, local_ref, order_type, status, table_id, kot_batches, header, items, "
      "totals, settlement "
      "FROM restaurant_orders WHERE " +
      where + " ORDER BY order_no DESC LIMIT 1");
  bind(st);
  if (!st.step()) return std::nullopt;
  Order o;
  o.order_no = st.int64(0);
  o.local_ref = st.text(1);
  o.order_type = st.text(2);
  o.status = st.text(3);
  o.table_id = st.int64(4);
  o.kot_batches = st.int64(5);
  // With exceptions switched off, malformed text gives a discarded Json value instead of a throw.
  o.header = Json::parse(st.text(6), nullptr, false);
  o.items = Json::parse(st.text(7), nullptr, false);
  o.totals = Json::parse(st.text(8), nullptr, false);
  o.settlement = Json::parse(st.text(9), nullptr, false);
  return o;
}

std::optional<Order> _by_no(SqliteDb& db, std::int64_t no) {
  return _read(db, "order_no = ?", [no](SqliteStmt& st) { st.bind(1, no); });
}

// An empty reference matches nothing on purpose: orders made without one are stored with an empty
// local_ref, and a lookup by it would return an unrelated order.
std::optional<Order> _by_ref(SqliteDb& db, const std::string& ref) {
  if (ref.empty()) return std::nullopt;
  return _read(db, "local_ref = ?", [&ref](SqliteStmt& st) { st.bind(1, ref); });
}

// Returns an empty string for an unknown table, which callers report as not found; a table with an
// empty name is therefore treated the same way.
std::string _table_name(SqliteDb& db, std::int64_t id) {
  SqliteStmt st = db.prepare("SELECT name FROM restaurant_tables WHERE t_id = ?");
  st.bind(1, id);
  return st.step() ? st.text(0) : "";
}

// Sets both halves of a table's state together: 1 with an order number when occupied, 0 with 0
// when free. An id of 0 or less does nothing, so callers can pass the table of an order that has
// none.
void _set_table(SqliteDb& db, std::int64_t id, int status, std::int64_t invoice) {
  if (id <= 0) return;
  SqliteStmt st = db.prepare("UPDATE restaurant_tables SET status = ?, invoice = ? WHERE t_id = ?");
  st.bind(1, status).bind(2, invoice).bind(3, id);
  st.run();
}

// Stores the whole order over its existing row, so _upsert must have inserted a new one first. The
// header copies of number, status, type and reference are refreshed from the fields here, but
// table_id and table_name are not: code that changes the table has to set those itself.
void _write(SqliteDb& db, Order& o) {
  o.header["order_no"] = o.order_no;
  o.header["status"] = o.status;
  o.header["order_type"] = o.order_type;
  o.header["local_ref"] = o.local_ref;
  o.header["client_ref"] = o.local_ref;
  SqliteStmt st = db.prepare(
      "UPDATE restaurant_orders SET local_ref = ?, order_type = ?, status = ?, table_id = ?, "
      "kot_batches = ?, "
      "updated_at = ?, header = ?, items = ?, totals = ?, settlement = ? WHERE order_no = ?");
  st.bind(1, o.local_ref)
      .bind(2, o.order_type)
      .bind(3, o.status)
      .bind(4, o.table_id)
      .bind(5, o.kot_batches);
  st.bind(6, now_unix()).bind(7, o.header.dump()).bind(8, o.items.dump()).bind(9, o.totals.dump());
  st.bind(10, o.settlement.dump()).bind(11, o.order_no);
  if (!st.run()) throw std::runtime_error(db.last_error());
}

// Prefers local_ref and falls back to client_ref. The limit of 100 counts bytes, not characters.
std::string _ref_of(const Json& p) {
  std::string ref = member_text(p, "local_ref");
  if (ref.empty()) ref = member_text(p, "client_ref");
  if (ref.size() > 100) throw bad_request("Member local_ref is too long.");
  return ref;
}

// Finds the order a payload belongs to: by number, else by the till's local reference
// (when the server recognises it).
std::optional<Order> _existing(SqliteDb& db, const Json& p, bool recognise_refs) {
  // A given number decides alone: an unknown one is an error, not a reason to try the reference or
  // to open a new order.
  const std::int64_t no = member_int(p, "order_no", 0);
  if (no > 0) {
    auto o = _by_no(db, no);
    if (!o) throw not_found("not_found", "Order #" + std::to_string(no) + " was not found.");
    return o;
  }
  // An empty result tells _upsert to insert a new order.
  if (!recognise_refs) return std::nullopt;
  return _by_ref(db, _ref_of(p));
}

// Settled and cancelled orders are final; a change to one is answered with 409.
void _require_open(const Order& o) {
  if (o.status != "pending") {
    throw HttpError(409, "order_closed",
                    "Order #" + std::to_string(o.order_no) + " is already " + o.status + ".");
  }
}

// Creates or updates the order from an order payload; keeps the kitchen's printed
// quantities as the server knows them.
Order _upsert(SqliteDb& db, const Json& p, std::optional<Order> existing, bool recognise_refs) {
  std::string mode = member_text(p, "mode", "dining");
  const auto type = ORDER_TYPES.find(mode);
  if (type == ORDER_TYPES.end()) throw bad_request("Unknown order mode " + mode + ".");
  if (!p.contains("items") || !p["items"].is_array())
    throw bad_request("Member items must be a list.");
  if (p["items"].empty()) throw bad_request("The order has no items.");
  if (p.contains("totals") && !p["totals"].is_object())
    throw bad_request("Member totals must be an object.");
  // A table sent with another mode is ignored. An order that changes from dining to takeaway thus
  // ends with table 0, and its old table is released further down.
  std::int64_t table_id = mode == "dining" ? member_int(p, "table_id", 0) : 0;
  if (mode == "dining" && table_id <= 0) throw bad_request("A dining order needs a table.");
  std::string table_name;
  if (table_id > 0) {
    table_name = _table_name(db, table_id);
    if (table_name.empty())
      throw not_found("table_not_found", "Table " + std::to_string(table_id) + " was not found.");
    // A table may be taken only when it carries no order or this same one. If table 4 holds order
    // 12, saving order 12 again passes, while order 15 or a new order gets 409.
    SqliteStmt st =
        db.prepare("SELECT invoice FROM restaurant_tables WHERE t_id = ? AND invoice > 0");
    st.bind(1, table_id);
    if (st.step() && (!existing || st.int64(0) != existing->order_no)) {
      throw HttpError(
          409, "table_occupied",
          "Table " + table_name + " already has order #" + std::to_string(st.int64(0)) + ".");
    }
  }
  // Collected from the stored order before its items are replaced by the payload's. A product that
  // was not on the order before starts with 0 printed.
  std::map<std::int64_t, double> printed;
  if (existing) {
    _require_open(*existing);
    for (const auto& it : existing->items)
      printed[int_of(it.value("product_id", Json()))] = num(it.value("printed_qty", Json()));
  }
  Json items = Json::array();
  double sub = 0;
  for (size_t i = 0; i < p["items"].size(); ++i) {
    const Json& in = p["items"][i];
    if (!in.is_object()) throw bad_request("Item " + std::to_string(i + 1) + " is not an object.");
    std::int64_t id = int_of(in.value("product_id", Json()));
    // The product number may come as product_id or as id; the second is read only when the first
    // gives nothing above 0.
    if (id <= 0) id = int_of(in.value("id", Json()));
    const auto product = product_by_id(db, id);
    if (!product)
      throw not_found("product_not_found", "Item " + std::to_string(i + 1) + ": product #" +
                                               std::to_string(id) + " was not found.");
    const double qty = num(in.value("qty", Json()));
    const double rate = num(in.value("rate", Json()));
    // Written as a negated comparison so that NaN is refused along with zero and negative
    // quantities.
    if (!(qty > 0))
      throw bad_request("Item " + std::to_string(i + 1) + " needs a quantity above 0.");
    if (rate < 0) throw bad_request("Item " + std::to_string(i + 1) + " has a negative rate.");
    std::string note = text_of(in.value("note", Json("")));
    if (note.empty()) note = text_of(in.value("description", Json("")));
    // The payload's category wins; the catalogue's is used when the payload has none above 0. The
    // kitchen's category list in kot is built from this value.
    std::int64_t category = int_of(in.value("category_id", Json()));
    if (category <= 0) category = int_of(product->value("category_id", Json()));
    items.push_back({{"id", id},
                     {"product_id", id},
                     {"name", product->value("name", Json(""))},
                     {"code", product->value("code", Json(""))},
                     {"qty", qty},
                     {"rate", rate},
                     {"discount", num(in.value("discount", Json()))},
                     {"tax_percent", num(in.value("tax_percent", Json()))},
                     {"note", note},
                     {"description", note},
                     {"category_id", category},
                     {"category_name", product->value("category_name", Json(""))},
                     {"printed_qty", printed.count(id) ? printed[id] : 0.0},
                     {"served_qty", 0.0}});
    sub += qty * rate;
  }
  Json totals = p.value("totals", Json::object());
  // Allows the till to differ by one hundredth: against 100.00 here, 100.01 passes and 100.02 is
  // refused with 422. The limit is 0.011 because a difference of 0.01 in doubles can come out
  // slightly larger than 0.01.
  if (totals.contains("sub_total") && std::fabs(num(totals["sub_total"]) - _r2(sub)) > 0.011) {
    throw HttpError(422, "validation_failed",
                    "Sub total " + money2(num(totals["sub_total"])) +
                        " differs from the server's " + money2(_r2(sub)) + ".");
  }
  // The sub total is always the server's figure, under both spellings. Grand and net totals are
  // kept as sent; a missing grand total becomes the sub total, and a missing net total becomes the
  // grand total.
  totals["sub_total"] = _r2(sub);
  totals["subtotal"] = _r2(sub);
  if (!totals.contains("grand_total")) totals["grand_total"] = _r2(sub);
  if (!totals.contains("net_total")) totals["net_total"] = totals["grand_total"];

  Order o = existing ? *existing : Order{};
  // The row is inserted first only to obtain its number; the empty header, items and totals are
  // placeholders until the caller's _write. Caller and insert therefore belong in one transaction.
  if (!existing) {
    const double now = now_unix();
    SqliteStmt st = db.prepare(
        "INSERT INTO restaurant_orders(order_type, status, created_at, updated_at, header, items, "
        "totals) "
        "VALUES (?, 'pending', ?, ?, '{}', '[]', '{}')");
    st.bind(1, type->second).bind(2, now).bind(3, now);
    if (!st.run()) throw std::runtime_error(db.last_error());
    // Read straight after the insert, since a later insert on the same connection would change the
    // value.
    o.order_no = db.last_insert_rowid();
    o.status = "pending";
    // Set once, when the order is made; later payloads do not replace it. It stays empty when
    // references are not recognised.
    o.local_ref = recognise_refs ? _ref_of(p) : std::string();
    o.header = {{"created_at", local_datetime_text(now)}};
  }
  // Has to run while o.table_id still names the old table. An order at table 3 saved with table 5
  // frees 3 here, and 5 is marked at the end.
  if (o.table_id > 0 && o.table_id != table_id) _set_table(db, o.table_id, 0, 0);
  o.order_type = type->second;
  o.table_id = table_id;
  for (const char* key :
       {"remarks", "waiter_t_id", "waiter_name", "customer_name", "customer_phone",
        "customer_address", "delivery_person_t_id", "delivery_person_name", "food_app_id",
        "food_app_name", "food_app_order_no", "credit_customer_id"}) {
    // Each save replaces these details completely: a key absent from the payload is reset to empty
    // text. Header members not set in this function, such as created_at and preprinted, survive.
    o.header[key] = p.value(key, Json(""));
  }
  o.header["mode"] = mode;
  o.header["table_id"] = table_id;
  o.header["table_name"] = table_name;
  // Copies the charges into the header under other names: discount as flat_discount, charges as
  // other_charges, tax_percent as invoice_tax_percent. Absent ones become 0, and the tax mode
  // becomes cash.
  o.header["tax_mode"] = totals.value("tax_mode", Json("cash"));
  o.header["service_charges"] = totals.value("service_charges", Json(0));
  o.header["flat_discount"] = totals.value("discount", Json(0));
  o.header["other_charges"] = totals.value("charges", Json(0));
  o.header["invoice_tax_percent"] = totals.value("tax_percent", Json(0));
  o.items = items;
  o.totals = totals;
  // Does nothing for orders without a table, whose table_id is 0 here.
  _set_table(db, table_id, 1, o.order_no);
  return o;
}

Json _document(const Order& o) {
  return {{"header", o.header}, {"items", o.items}, {"totals", o.totals}};
}

}  // namespace

// Saves the order without printing or closing it. The flag is passed twice because it governs both
// the lookup of an existing order and whether a new one records its reference.
Json RestaurantService::save_open(const Json& p) {
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  SqliteTransaction t(db);
  Order o = _upsert(db, p, _existing(db, p, _recognise_refs), _recognise_refs);
  _write(db, o);
  t.commit();
  return {{"order_no", o.order_no},
          {"message", "Order #" + std::to_string(o.order_no) + " saved."}};
}

// Saves the order and sends the kitchen only what it has not yet seen, by comparing each line's
// quantity with its printed quantity. The printed quantities and the batch counter are stored with
// the order, so repeating the same call pushes nothing when the order is found again.
Json RestaurantService::kot(const Json& p) {
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  SqliteTransaction t(db);
  Order o = _upsert(db, p, _existing(db, p, _recognise_refs), _recognise_refs);
  Json pushed = Json::array();
  std::map<std::int64_t, std::string> categories;
  for (auto& item : o.items) {
    // With 5 ordered and 3 printed the kitchen gets a line of 2. With 2 ordered and 3 printed the
    // delta is -1 and nothing is sent.
    const double delta = _r2(num(item["qty"]) - num(item["printed_qty"]));
    if (delta > 0) {
      Json line = item;
      line["qty"] = delta;
      pushed.push_back(line);
      // Keyed by category number, so each category appears once in the answer, in ascending order.
      categories[int_of(item["category_id"])] = text_of(item["category_name"]);
    }
    // Never lowered: after 5 were printed, cutting the line to 2 and raising it to 5 again prints
    // nothing more. It must come after the delta, which needs the old value.
    item["printed_qty"] = std::max(num(item["printed_qty"]), num(item["qty"]));
  }
  // Batch numbers run from 1 within each order and advance only when there is something to print.
  if (!pushed.empty()) {
    ++o.kot_batches;
    SqliteStmt st = db.prepare(
        "INSERT INTO kot_batches(order_no, batch_no, created_at, items) VALUES (?, ?, ?, ?)");
    st.bind(1, o.order_no).bind(2, o.kot_batches).bind(3, now_unix()).bind(4, pushed.dump());
    st.run();
  }
  _write(db, o);
  t.commit();
  Json cats = Json::array();
  for (const auto& [id, name] : categories)
    cats.push_back({{"category_id", id}, {"category_name", name}});
  const Json settings = _store.settings();
  // The key is checked first because indexing a const Json with a missing key is not allowed. The
  // conditional yields a temporary, which the const reference keeps alive to the end of the
  // function.
  const Json& flag = settings.contains("show_kot_category_wise")
                         ? settings["show_kot_category_wise"]
                         : Json(false);
  // The setting may be a real boolean or text; of the texts only true and 1 switch it on.
  const bool category_wise =
      flag.is_boolean() ? flag.get<bool>() : text_of(flag) == "true" || text_of(flag) == "1";
  return {
      {"order_no", o.order_no},
      {"kot_batch_no", o.kot_batches},
      {"pushed_count", pushed.size()},
      {"kot_category_wise", category_wise},
      {"kot_categories", cats},
      {"items", pushed},
      {"message", pushed.empty() ? "Nothing new for the kitchen." : "KOT sent to the kitchen."}};
}

// Saves the order and marks it as pre-printed, but leaves it pending, so it can still be changed
// or settled. The totals returned are those after _upsert has filled them in.
Json RestaurantService::preprint(const Json& p) {
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  SqliteTransaction t(db);
  Order o = _upsert(db, p, _existing(db, p, _recognise_refs), _recognise_refs);
  o.header["preprinted"] = true;
  _write(db, o);
  t.commit();
  return {{"order_no", o.order_no}, {"totals", o.totals}};
}

// Saves the final state of the order, checks that the splits cover it, then closes it and frees
// its table. An order that was never saved can be settled directly, since _upsert creates it.
Json RestaurantService::settle(const Json& p) {
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  // The settled case must be answered before _upsert, which refuses any order that is not pending.
  // The repeated payload's splits and items are not looked at.
  auto existing = _existing(db, p, _recognise_refs);
  // A settlement sent again (reply lost) is answered as before, not settled twice.
  if (existing && existing->status == "settled") return existing->settlement;
  if (p.contains("splits") && !p["splits"].is_array())
    throw bad_request("Member splits must be a list.");
  SqliteTransaction t(db);
  Order o = _upsert(db, p, existing, _recognise_refs);
  const double net = _r2(num(o.totals.value("grand_total", o.totals.value("net_total", Json(0)))));
  double posted = 0;
  // Adds up the payment splits; each must name a bank_id above 0, whatever its amount.
  for (const auto& s : p.value("splits", Json::array())) {
    if (!s.is_object() || int_of(s.value("bank_id", Json())) <= 0)
      throw bad_request("Every split needs a bank_id.");
    posted += num(s.value("amount", Json()));
  }
  posted = _r2(posted);
  const bool quick = member_bool(p, "quick_payment", false);
  // For a quick payment the cash handed over and the change are reported as sent, and the due
  // amount still rests on the splits. Net 950 with a split of 950, cash 1000 and change 50 gives
  // received 1000, change 50 and due 0.
  const double received = quick ? _r2(num(p.value("cash_received", Json()))) : posted;
  const double change = quick ? _r2(num(p.value("cash_change", Json()))) : 0.0;
  // Overpaying gives 0 rather than a negative due.
  const double due = std::max(_r2(net - posted), 0.0);
  // Food app and credit orders may close with money outstanding. With net 500 and 450 posted, a
  // dining order is refused, while a credit order settles with a due_amount of 50.
  if (o.order_type != "APP" && o.order_type != "CREDIT" && due > 0.01) {
    throw HttpError(400, "payment_incomplete",
                    "Payment incomplete. Required Rs " + money2(net) + ".");
  }
  o.status = "settled";
  o.header["splits"] = p.value("splits", Json::array());
  // Undoes the marking _upsert has just made. The order itself keeps its table_id as a record of
  // where it was.
  _set_table(db, o.table_id, 0, 0);
  // The complete answer is stored with the order, so that a repeated settlement can return it
  // unchanged.
  o.settlement = {{"order_no", o.order_no},
                  {"totals", o.totals},
                  {"received_amount", received},
                  {"change_amount", change},
                  {"due_amount", due},
                  {"message", "Order #" + std::to_string(o.order_no) + " paid successfully."}};
  _write(db, o);
  t.commit();
  return o.settlement;
}

// Works by order number alone; a local reference is not accepted here. The order row stays with
// status cancelled and the given reason, and its table becomes free.
Json RestaurantService::cancel(const Json& p) {
  const std::int64_t no = member_int(p, "order_no", 0);
  if (no <= 0) throw bad_request("Member order_no is missing.");
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  auto o = _by_no(db, no);
  if (!o) throw not_found("not_found", "Order #" + std::to_string(no) + " was not found.");
  _require_open(*o);
  o->status = "cancelled";
  o->header["cancel_reason"] = member_text(p, "reason");
  _set_table(db, o->table_id, 0, 0);
  _write(db, *o);
  return {{"order_no", no},
          {"message", "Order #" + std::to_string(no) + " cancelled successfully."}};
}

// Moves a pending dining order to a free table. Three places have to agree afterwards: both table
// rows, the order's table_id, and the table members in its header.
Json RestaurantService::shift_table(const Json& p) {
  const std::int64_t no = member_int(p, "order_no", 0);
  const std::int64_t target = member_int(p, "table_id", 0);
  if (no <= 0 || target <= 0) throw bad_request("Members order_no and table_id are required.");
  auto guard = _store.lock();
  SqliteDb& db = _store.db();
  auto o = _by_no(db, no);
  if (!o) throw not_found("not_found", "Order #" + std::to_string(no) + " was not found.");
  _require_open(*o);
  if (o->order_type != "DINING") throw bad_request("Only a dining order can change tables.");
  const std::string name = _table_name(db, target);
  if (name.empty())
    throw not_found("table_not_found", "Table " + std::to_string(target) + " was not found.");
  // Tested before the occupancy check, which would otherwise report the order's own table as not
  // free.
  if (target == o->table_id) throw bad_request("The order is already at " + name + ".");
  SqliteStmt st = db.prepare("SELECT invoice, status FROM restaurant_tables WHERE t_id = ?");
  st.bind(1, target);
  // Both columns must be 0: a table can be unavailable through its status alone, without carrying
  // an order.
  if (st.step() && (st.int64(0) > 0 || st.int64(1) != 0))
    throw HttpError(409, "table_occupied", "Table " + name + " is not free.");
  _set_table(db, o->table_id, 0, 0);
  _set_table(db, target, 1, no);
  o->table_id = target;
  o->header["table_id"] = target;
  o->header["table_name"] = name;
  _write(db, *o);
  return {{"order_no", no},
          {"table_id", target},
          {"table_name", name},
          {"message", "Order #" + std::to_string(no) + " shifted to " + name + "."}};
}

// Returns the order whatever its status, so closed orders can still be read.
Json RestaurantService::order(std::int64_t order_no) {
  auto guard = _store.lock();
  auto o = _by_no(_store.db(), order_no);
  if (!o) throw not_found("not_found", "Order #" + std::to_string(order_no) + " was not found.");
  return _document(*o);
}

// Lists the pending orders of one type, newest first. The type has to be a stored name such as
// APP; the payload mode foodapp is refused.
Json RestaurantService::pending(const std::string& order_type) {
  bool known = false;
  for (const auto& [mode, type] : ORDER_TYPES) known = known || type == order_type;
  if (!known) throw bad_request("Unknown order type " + order_type + ".");
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare(
      "SELECT order_no, header, totals, local_ref FROM restaurant_orders WHERE order_type = ? AND "
      "status = 'pending' "
      "ORDER BY order_no DESC");
  st.bind(1, order_type);
  Json orders = Json::array();
  while (st.step()) {
    const Json h = Json::parse(st.text(1), nullptr, false);
    const Json t = Json::parse(st.text(2), nullptr, false);
    // The list's net_total is taken from the stored grand_total, not from the member called
    // net_total.
    orders.push_back({{"order_no", st.int64(0)},
                      {"status", "pending"},
                      {"order_type", order_type},
                      {"mode", h.value("mode", Json(""))},
                      {"customer_name", h.value("customer_name", Json(""))},
                      {"table_name", h.value("table_name", Json(""))},
                      {"table_id", h.value("table_id", Json(0))},
                      {"net_total", t.value("grand_total", Json(0))},
                      {"local_ref", st.text(3)},
                      {"created_at", h.value("created_at", Json(""))}});
  }
  return {{"orders", orders}};
}

Json RestaurantService::table_status(std::int64_t table_id) {
  auto guard = _store.lock();
  SqliteStmt st =
      _store.db().prepare("SELECT name, status, invoice FROM restaurant_tables WHERE t_id = ?");
  st.bind(1, table_id);
  if (!st.step())
    throw not_found("table_not_found", "Table " + std::to_string(table_id) + " was not found.");
  return {{"table_id", table_id},
          {"table_name", st.text(0)},
          {"status", st.int64(1)},
          {"invoice", st.int64(2)}};
}

Json RestaurantService::tables() {
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare(
      "SELECT t_id, name, capacity, status, invoice FROM restaurant_tables ORDER BY t_id");
  Json out = Json::array();
  while (st.step()) {
    // The table number is given under three keys with the same value.
    out.push_back({{"t_id", st.int64(0)},
                   {"id", st.int64(0)},
                   {"table_id", st.int64(0)},
                   {"name", st.text(1)},
                   {"capacity", st.int64(2)},
                   {"status", st.int64(3)},
                   {"invoice", st.int64(4)}});
  }
  return out;
}

// Returns every order regardless of status, by ascending number, each with its kitchen batches and
// settlement. The outer statement stays open while each order and its batches are read through
// further statements on the same connection.
Json RestaurantService::everything() {
  auto guard = _store.lock();
  SqliteStmt st = _store.db().prepare("SELECT order_no FROM restaurant_orders ORDER BY order_no");
  Json out = Json::array();
  while (st.step()) {
    auto o = _by_no(_store.db(), st.int64(0));
    if (!o) continue;
    Json doc = _document(*o);
    doc["kot_batches"] = o->kot_batches;
    Json batches = Json::array();
    SqliteStmt b = _store.db().prepare(
        "SELECT batch_no, items FROM kot_batches WHERE order_no = ? ORDER BY batch_no");
    b.bind(1, o->order_no);
    while (b.step())
      batches.push_back(
          {{"batch_no", b.int64(0)}, {"items", Json::parse(b.text(1), nullptr, false)}});
    doc["kot_batch_items"] = batches;
    doc["settlement"] = o->settlement;
    out.push_back(doc);
  }
  return out;
}

}  // namespace kova::devserver
