/*
 * Turns typed text, scans and short commands into changes of the invoice and reports the outcome
 * as a message. A name-picked product is first checked by picked_line(), whose product and amount
 * suit add_product(); that puts the line at the front of the document's rows. recent_command()
 * depends on this order, as it corrects whatever row is first. The grid model shows the same rows,
 * so changes made directly in the document must be announced to it.
 */
#include "ui/sale/sale_entry.h"

#include <QModelIndex>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/cache_values.h"
#include "core/invoice_document.h"
#include "rules/num.h"
#include "rules/number_format.h"
#include "rules/pricing.h"
#include "rules/text.h"
#include "ui/sale/grid_row_access.h"
#include "ui/sale/item_table_model.h"

namespace kova {
namespace {

// Six significant digits, for figures inside messages; price_text() keeps more.
std::string g(double value) { return format_general(value, 6); }

// "1,250" becomes "1250". Commas are removed wherever they stand, without checking the grouping.
std::string without_commas(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ',') out += c;
  return trim(out);
}

// Empty text passes. read_qty_box() uses this to accept ".5" as no packs and 5 pieces, and tests
// the pieces part for emptiness itself.
bool all_digits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

EntryMessage status(std::string text, double seconds = 2.5) {
  EntryMessage m;
  m.text = std::move(text);
  m.seconds = seconds;
  return m;
}

EntryMessage box(std::string title, std::string text) {
  EntryMessage m;
  m.box = true;
  m.title = std::move(title);
  m.text = std::move(text);
  return m;
}

std::string name_of(const Json& product) {
  const std::string name = product.is_object()
                               ? trim(cache_values::to_text(product.value("name", Json())))
                               : std::string();
  return name.empty() ? "this item" : name;
}

}  // namespace

bool SaleEntry::_pieces_wise() const { return _doc.flag("pieces_wise_sale"); }

QtyPcs SaleEntry::read_qty_box(const std::string& text, const Json& product) const {
  const std::string t = without_commas(text);
  const double per_pack =
      _num(product.is_object() ? product.value("p_per_pack", Json()) : Json(), 1);
  const std::size_t point = t.find('.');
  // The point separates two whole numbers here and is no decimal point. In packs of 12, "2.5" is 2
  // packs and 5 pieces, and "2.10" is 2 packs and 10 pieces. Text such as "2." has no pieces part
  // and is read as a plain number below.
  if (per_pack > 1 && !_pieces_wise() && point != std::string::npos) {
    const std::string packs = t.substr(0, point);
    const std::string pieces = t.substr(point + 1);
    if (all_digits(packs) && !pieces.empty() && all_digits(pieces) && pieces.size() < 10) {
      QtyPcs out;
      out.qty = packs.empty() ? 0 : std::stod(packs);
      out.pcs = std::stod(pieces);
      // Without a pieces column the pieces become a fraction of a pack: 2 packs and 6 pieces of 12
      // give a quantity of 2.5.
      if (!_doc.flag("show_pcs")) {
        out.qty += out.pcs / per_pack;
        out.pcs = 0;
      }
      out.readable = out.qty > 0 || out.pcs > 0;
      if (!out.readable) out.qty = 1;
      return out;
    }
  }
  QtyPcs out;
  double value = 0;
  // Zero, negative, infinite and unparsable input all end here. The quantity of 1 is a stand-by
  // value, so callers have to test `readable` before using it.
  if (!parse_decimal(t, value) || !std::isfinite(value) || value <= 0) {
    out.readable = false;
    out.qty = 1;
    return out;
  }
  out.qty = value;
  return out;
}

CommandOutcome SaleEntry::recent_command(const RecentLineCommand& command, bool online) {
  CommandOutcome out;
  if (_doc.rows.empty()) {
    out.message = status("No item exists yet for this command.", 3);
    return out;
  }
  InvoiceRow& row = _doc.rows.front();
  const bool pieces = _pieces_wise();
  const std::string field = pieces ? "pcs" : "qty";
  const std::string field_name = pieces ? "pieces" : "quantity";
  // The quantity commands ignore the sign of the typed value; '=' below uses the value as it was
  // typed.
  const double size = std::fabs(command.value);
  const double current = row_number(row, field);
  const Json& record = row.product;
  const bool no_stock_manage =
      record.is_object() && truthy(record.value("no_stock_manage", Json()));

  // Tests the line as it would be after the command, before anything is written. Just one of
  // quantity and pieces is replaced, and the other still counts towards the stock needed.
  auto blocked = [&](double value) {
    const double qty = pieces ? row.qty : value;
    const double pcs = pieces ? value : row.pcs;
    return !_doc.stock_allowed(units_for(qty, pcs, row.p_per_pack), row.present_stock,
                               row.stock_known, no_stock_manage, online);
  };

  std::string key = field;
  double value = 0;
  std::string done;
  switch (command.command) {
    case '*':
      // The three quantity commands never go below 1: subtracting 5 from 3 leaves 1, so a command
      // cannot empty or remove the line.
      value = std::max(1.0, size);
      if (blocked(value)) {
        out.message = status("Only " + g(row.present_stock) + " in stock \xE2\x80\x94 cannot set " +
                             field_name + " that high.");
        return out;
      }
      done = "Latest " + field_name + " set to " + g(value);
      break;
    case '+':
      value = std::max(1.0, current + size);
      if (blocked(value)) {
        out.message =
            status("Only " + g(row.present_stock) + " in stock \xE2\x80\x94 cannot add that much.");
        return out;
      }
      done = "Added " + g(size) + " to latest " + field_name;
      break;
    case '-':
      value = std::max(1.0, current - size);
      done = "Subtracted " + g(size) + " from latest " + field_name;
      break;
    case '=': {
      if (!_doc.has_feature("custom_rate_allow")) {
        out.message = status("Changing the rate is not allowed on this till.");
        return out;
      }
      key = "price";
      value = std::max(0.0, command.value);
      // A line without a product record is checked against its own fields, so a minimum rate held
      // there still applies.
      const std::string refusal = rate_refusal(record.is_object() ? record : row.to_map(), value);
      if (!refusal.empty()) {
        out.message = box("Rate too low", refusal);
        return out;
      }
      done = "Latest price set to " + g(value);
      break;
    }
    default: return out;
  }

  const int column = _model.column_index(key);
  if (column >= 0) {
    const QModelIndex cell = _model.index(0, column);
    // The edit goes through the model first, as if typed in the cell; 15 significant digits carry
    // the value through text without tails such as 0.10000000000000001. If the model turns it
    // down, the value is written to the row directly, and then the row, the invoice and the view
    // have to be updated here.
    if (!_model.setData(cell, QString::number(value, 'g', 15), Qt::EditRole)) {
      // Compared before set_row_number() overwrites the old value; an unchanged value skips the
      // recalculation.
      const bool was_changed = row_number(row, key) != value;
      if (set_row_number(row, key, value) && was_changed) {
        _doc.recalc_row(row);
        _doc.recalc();
        emit _model.dataChanged(_model.index(0, 0), _model.index(0, _model.columnCount() - 1));
      }
    }
    out.changed = true;
  }
  const int qty_column = _model.quantity_column();
  // Points at the quantity column after a price change too, or at the first column if there is
  // none.
  out.column = qty_column >= 0 ? qty_column : 0;
  out.message = status(done);
  return out;
}

AddOutcome SaleEntry::add_product(const Json& product, std::optional<double> qty, bool from_scan,
                                  bool return_scan, double pcs, bool online, bool from_cache) {
  AddOutcome out;
  // A product without a scan identity never counts as already on the invoice.
  const auto identity = _scan_identity(product);
  auto on_invoice = [&] {
    if (!identity) return false;
    return std::any_of(_doc.rows.begin(), _doc.rows.end(),
                       [&](const InvoiceRow& r) { return _scan_identity(r.to_map()) == identity; });
  };
  // Asked before the document is changed, since afterwards the product would be found in any case.
  const bool present = on_invoice();
  // A code that differs from a line's only in letter case is that line's product: it goes
  // onto the same line, which merges on the exact code.
  Json record = product;
  if (present && identity->first == "code") {
    for (const InvoiceRow& r : _doc.rows) {
      if (_scan_identity(r.to_map()) == identity && !r.code.empty()) {
        if (record.is_object() && record.contains("code") &&
            cache_values::trim(cache_values::to_text(record["code"])) != r.code &&
            cache_values::lower(cache_values::trim(cache_values::to_text(record["code"]))) ==
                cache_values::lower(r.code))
          record["code"] = r.code;
        break;
      }
    }
  }
  // A return made against a sold invoice takes back only what that invoice sold.
  if (_doc.is_return() && _doc.ref_sale_invoice != 0 && !present) {
    out.message =
        box("Not on the invoice", "'" + name_of(product) + "' is not on invoice " +
                                      std::to_string(_doc.ref_sale_invoice) +
                                      ".\n\nOnly items sold on that invoice can be returned.");
    return out;
  }
  // Says that the message should speak of a repeated scan; it does not stop the product from being
  // added again.
  out.repeat = from_scan && !return_scan && present;

  Json q = qty ? Json(*qty) : Json();
  Json p = pcs;
  // When selling by pieces the quantity moves into the pieces and the pack quantity is 0: quantity
  // 3 with 2 extra pieces gives 5 pieces. With no quantity given, the product's own is used, and a
  // blank one counts as 1.
  if (_pieces_wise()) {
    double whole = qty ? *qty : _num(product.value("qty", Json()), 1);
    if (!qty && _is_blank(product.value("qty", Json()))) whole = 1;
    q = 0.0;
    p = pcs + whole;
  }
  InvoiceRow* row = _doc.add_product(record, q, true, p, online);
  if (!row) {
    out.message = box("Stock not available",
                      "Not enough stock for '" + name_of(product) + "'. Only " +
                          g(_num(product.value("present_stock", Json()))) + " available.");
    return out;
  }
  // The index is taken from the returned pointer before the rows move. Rotating brings the line to
  // the front and keeps the others in order: A, B, C with C added becomes C, A, B. After that
  // `row` may point at another line, so the code below reads the front row.
  const auto at = static_cast<std::size_t>(row - _doc.rows.data());
  if (at != 0)
    std::rotate(_doc.rows.begin(), _doc.rows.begin() + static_cast<long>(at),
                _doc.rows.begin() + static_cast<long>(at) + 1);
  _model.refresh();
  out.added = true;
  out.row = 0;
  const InvoiceRow& first = _doc.rows.front();
  if (return_scan) {
    // A line sold by pieces has quantity 0, so its pieces are shown instead.
    out.message = status(
        "Return added: " + first.name + "  (" + g(first.qty != 0 ? first.qty : first.pcs) + ")",
        3.5);
  } else if (from_cache) {
    out.message = status(
        "Added " + first.name + " \xE2\x80\x94 from local cache, rate may be out of date.", 6);
  } else if (out.repeat) {
    out.message = status("Scanned again: " + first.name, 3);
  } else {
    out.message = status("Added " + first.name, 2.5);
  }
  return out;
}

PickedLine SaleEntry::picked_line(const Json& pending, const std::string& qty_text,
                                  const std::string& price_text) const {
  PickedLine out;
  out.amount = read_qty_box(qty_text, pending);
  if (!out.amount.readable) {
    out.refusal = status("Enter a quantity above 0 for " + name_of(pending) + ".", 4);
    return out;
  }
  const double rate = _num(pending.value("price", Json()));
  // Starts from the product's own rate, which stays when custom rates are not allowed or the price
  // text is not a number. A negative price becomes 0.
  double typed = rate;
  if (_doc.has_feature("custom_rate_allow")) {
    double value = 0;
    if (parse_decimal(without_commas(price_text), value) && std::isfinite(value)) typed = value;
  }
  typed = std::max(0.0, typed);
  // Differences up to 0.005 do not count as an edit: against a rate of 100, 100.004 is not one but
  // 100.01 is. An unedited rate is not held against the minimum, so a product whose own rate lies
  // below it can still be added.
  if (std::fabs(typed - rate) > 0.005) {
    const std::string refusal = rate_refusal(pending, typed);
    if (!refusal.empty()) {
      out.refusal = box("Rate too low", refusal);
      return out;
    }
  }
  Json product = pending;
  product["price"] = typed;
  if (std::fabs(typed - rate) > 0.005) product["_price_edited"] = true;
  out.product = std::move(product);
  return out;
}

std::string SaleEntry::rate_refusal(const Json& product, double rate) {
  const double lock = product.is_object() ? _num(product.value("minimum_rate_lock", Json())) : 0.0;
  // A missing, zero or negative lock means no minimum. With a lock of 80, a rate of 80 passes and
  // 79.99 is refused.
  if (lock <= 0 || rate >= lock) return {};
  return "The rate " + g(rate) + " is below the minimum rate " + g(lock) + " for " +
         name_of(product) + ".";
}

std::string SaleEntry::phone_refusal(const std::string& phone) {
  const std::string t = trim(phone);
  int digits = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      ++digits;
      continue;
    }
    if (c == ' ' || c == '-' || c == '+' || c == '(' || c == ')') continue;
    return "A phone number holds digits only: '" + t + "' is not one.";
  }
  // Catches text made of separators alone, such as "+ -", which passes the loop. Empty text is
  // accepted.
  if (digits == 0 && !t.empty()) return "A phone number holds digits only: '" + t + "' is not one.";
  return {};
}

std::string SaleEntry::price_text(double price) { return format_general(price, 10); }

}  // namespace kova
