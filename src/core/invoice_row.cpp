/*
 * Builds invoice rows and prices them. A row starts either from a live product record or from a
 * saved sale's item; both paths read loose JSON through the same field readers and leave the row
 * unpriced. recompute() then applies the bale rule, runs the line arithmetic, stores the results
 * and takes a snapshot of the pricing members. priced() compares that snapshot with the current
 * values, so whoever writes a member directly must call recompute() again before trusting the
 * total.
 */
#include "core/invoice_row.h"

#include "core/row_fields.h"
#include "core/uuid.h"

namespace kova {
namespace {

using row_fields::field;
using row_fields::text_of;

// Blank values are passed over as well as missing ones: with prod_id 0 and id 7, the keys
// {"prod_id", "id"} give 7. The result is a reference into the map or to the static null, so the
// map must outlive it.
const Json& first_given(const Json& map, std::initializer_list<const char*> keys) {
  static const Json NONE;
  for (const char* k : keys) {
    const Json& v = field(map, k);
    if (!_is_blank(v)) return v;
  }
  return NONE;
}

// Keeps p_per_pack from ever being 0: a missing size falls back to 1 and an explicit 0 is turned
// into 1.
double pack_size(const Json& value) {
  double p = _num(value, 1.0);
  return p == 0 ? 1.0 : p;
}

}  // namespace

InvoiceRow InvoiceRow::from_product(const Json& record, const Json& qty, double pcs_) {
  bool qty_empty = qty.is_null() || (qty.is_string() && qty.get<std::string>().empty());
  InvoiceRow row;
  row.line_uid = new_uuid();
  // The id falls back to the record's own id when prod_id is blank, while prod_id below is read
  // from its own member alone.
  row.id = _int(first_given(record, {"prod_id", "id"}));
  row.prod_id = _int(field(record, "prod_id"));
  row.code = text_of(field(record, "code"));
  row.name = text_of(field(record, "name"));
  // Only null or "" counts as empty. Empty with 3 pieces gives 0 packs, empty without pieces gives
  // 1, and a typed 0 stays 0.
  row.qty = qty_empty ? (pcs_ != 0 ? 0.0 : 1.0) : _num(qty);
  row.pcs = pcs_;
  row.price = _num(field(record, "price"));
  row.disc = _num(field(record, "disc"));
  row.to = _num(field(record, "to"));
  row.gst = _num(field(record, "gst"));
  row.f_tax = _num(field(record, "f_tax"));
  row.p_per_pack = pack_size(field(record, "p_per_pack"));
  row.fbr_mrp = _num(field(record, "fbr_mrp"));
  row.present_stock = _num(field(record, "present_stock"));
  row.minimum_rate_lock = _num(field(record, "minimum_rate_lock"));
  row.fbr_sale_type = text_of(field(record, "fbr_sale_type"));
  // The whole record is kept because recompute() reads cotton_size and the rate prices from it
  // later.
  row.product = record;
  row.price_edited = truthy(field(record, "_price_edited"), false);
  row.stock_known = true;
  return row;
}

InvoiceRow InvoiceRow::from_item(const Json& item) {
  const Json& uid = field(item, "line_uid");
  const Json& variant = field(item, "variant_id");
  InvoiceRow row;
  // An existing line_uid is kept so the line stays the same one across reloads; a new one is made
  // only when the item has none.
  row.line_uid = _is_blank(uid) ? new_uuid() : text_of(uid);
  row.id = _int(field(item, "id"));
  row.prod_id = row.id;
  row.code = text_of(field(item, "code"));
  row.name = text_of(field(item, "name"));
  row.qty = _num(field(item, "qty"));
  row.pcs = _num(field(item, "pcs"));
  row.bonus = _num(field(item, "bonus"));
  row.bags = _num(field(item, "bags_qty"));
  row.price = _num(field(item, "price"));
  row.disc = _num(field(item, "disc"));
  row.to = _num(field(item, "to"));
  row.extra_disc = _num(field(item, "extra_disc"));
  row.gst = _num(field(item, "gst"));
  row.f_tax = _num(field(item, "f_tax"));
  row.p_per_pack = pack_size(field(item, "p_per_pack"));
  row.variant_id = _is_blank(variant) ? Json() : variant;
  row.total = _num(field(item, "total"));
  row.fbr_mrp = _num(field(item, "fbr_mrp"));
  row.present_stock = _num(field(item, "present_stock"));
  row.minimum_rate_lock = _num(field(item, "minimum_rate_lock"));
  row.fbr_sale_type = text_of(field(item, "fbr_sale_type"));
  // No product record and price_edited set: either alone keeps recompute() from replacing the
  // saved rate.
  row.product = nullptr;
  row.price_edited = true;
  row.stock_known = false;
  return row;
}

LineResult InvoiceRow::recompute(const std::string& rate_type, bool list_rate_mode) {
  // Bale rule: a product sold by the bale takes the wholesale price from its bale size on,
  // and its rate type's price again below it. Typed rates and saved lines keep theirs.
  if (product.is_object() && !price_edited && _num(field(product, "cotton_size")) > 0) {
    price = price_for_rate(product, rate_type, list_rate_mode, qty);
  }
  LineResult r = calculate_line(price, qty, pcs, bonus, p_per_pack, disc, to, extra_disc, gst,
                                f_tax, fbr_sale_type, minimum_rate_lock, true);
  if (r.discount_reset) {
    // The discounts go back into the row before the snapshot is taken; written afterwards, they
    // would make priced() false at once.
    disc = r.disc_percent;
    to = r.disc_amount;
  }
  total = r.total;
  units = r.units;
  discount_reset = r.discount_reset;
  // Must stay the last write, since the snapshot also holds total, units and the possibly changed
  // price. Changing qty from 2 to 3 later makes priced() false until the next call.
  _priced_with = _current();
  return r;
}

bool InvoiceRow::priced() const { return _priced_with && *_priced_with == _current(); }

// The values are listed by position, so their order must match the declaration order in Priced. A
// new member that affects pricing belongs there, here and in operator==, or edits to it go
// unnoticed.
InvoiceRow::Priced InvoiceRow::_current() const {
  return Priced{qty,
                pcs,
                bonus,
                price,
                disc,
                to,
                extra_disc,
                gst,
                f_tax,
                p_per_pack,
                minimum_rate_lock,
                total,
                units,
                fbr_sale_type,
                price_edited};
}

bool InvoiceRow::Priced::operator==(const Priced& o) const {
  return qty == o.qty && pcs == o.pcs && bonus == o.bonus && price == o.price && disc == o.disc &&
         to == o.to && extra_disc == o.extra_disc && gst == o.gst && f_tax == o.f_tax &&
         p_per_pack == o.p_per_pack && minimum_rate_lock == o.minimum_rate_lock &&
         total == o.total && units == o.units && fbr_sale_type == o.fbr_sale_type &&
         price_edited == o.price_edited;
}

// The key is bags here, while from_item() reads bags_qty, so this map is not an item that
// from_item() can read back in full.
Json InvoiceRow::to_map() const {
  Json row = Json::object();
  row["line_uid"] = line_uid;
  row["id"] = id;
  row["prod_id"] = prod_id;
  row["code"] = code;
  row["name"] = name;
  row["qty"] = qty;
  row["pcs"] = pcs;
  row["bonus"] = bonus;
  row["bags"] = bags;
  row["price"] = price;
  row["disc"] = disc;
  row["to"] = to;
  row["extra_disc"] = extra_disc;
  row["gst"] = gst;
  row["f_tax"] = f_tax;
  row["p_per_pack"] = p_per_pack;
  row["present_stock"] = present_stock;
  row["minimum_rate_lock"] = minimum_rate_lock;
  row["fbr_sale_type"] = fbr_sale_type;
  row["fbr_mrp"] = fbr_mrp;
  row["variant_id"] = variant_id;
  row["total"] = total;
  return row;
}

}  // namespace kova
