/*
 * Turns a cash-up report into an ordered list of typed lines, the shared wording for the drawn and
 * the ESC/POS versions. Amounts come ready from the report, apart from the net figure and some
 * signs worked out here. Warnings precede the figures, then come sales, numbers, accounts, cash
 * moves and adjustments. Wrapping and centring are left to the renderers, which go by each line's
 * kind.
 */
#include "printing/cashup_lines.h"

#include <QDateTime>

#include "core/journal_sale.h"
#include "rules/number_format.h"

namespace kova {
namespace {

using Kind = CashupLine::Kind;

std::string _money(std::int64_t cents) { return format_amount(from_cents(cents)); }

// The words may carry a verb that must agree, as in "1 event was" and "3 events were".
std::string _plural(int n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// 105 and 112 give "105 - 112"; the same number twice gives just "105".
std::string _range(const std::string& first, const std::string& last) {
  return first == last ? first : first + " - " + last;
}

std::string _account_name(const CashupReport& r, std::int64_t id) {
  for (const CashupAccount& a : r.accounts)
    if (a.account_id == id) return a.name;
  // An id that is not among the report's accounts still gets a label, so its adjustment row stays
  // readable.
  return "Account " + std::to_string(id);
}

// "Invoice 105, shift #1: Card" — which sale of which closed shift moved which account.
std::string _adjustment_text(const CashupReport& r, const CashupAdjustment& a) {
  const bool ret = a.tx == "return";
  const std::string number =
      a.invoice_no > 0 ? (ret ? "Return invoice " : "Invoice ") + std::to_string(a.invoice_no)
                       : (ret ? "Return slip " : "Slip ") + a.slip_no;
  return number + ", shift #" + std::to_string(a.from_shift) + ": " +
         _account_name(r, a.account_id);
}

}  // namespace

std::string cashup_no_shift_text(const NoShiftSales& n) {
  std::vector<std::string> parts;
  if (n.sales > 0) parts.push_back(_plural(n.sales, "sale", "sales"));
  if (n.returns > 0) parts.push_back(_plural(n.returns, "return", "returns"));
  if (n.edits > 0) parts.push_back(_plural(n.edits, "edit", "edits"));
  std::string text;
  // Commas between parts and "and" before the last: "3 sales, 1 return and 2 edits", or "3 sales
  // and 1 return" with two parts.
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : (i + 1 == parts.size() ? " and " : ", ")) + parts[i];
  return text + " made with no shift open, cash " + _money(n.cash);
}

std::string cashup_time(double unix_seconds) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unix_seconds * 1000.0))
      .toString("dd MMM yyyy HH:mm")
      .toStdString();
}

std::vector<CashupLine> cashup_lines(const CashupReport& r, const std::string& shop_name) {
  std::vector<CashupLine> out;
  auto add = [&](Kind kind, std::string left, std::string right = {}) {
    out.push_back({kind, std::move(left), std::move(right)});
  };
  if (!shop_name.empty()) add(Kind::title, shop_name);
  add(Kind::title, r.closing ? "Z REPORT - SHIFT CLOSED" : "X REPORT - SHIFT OPEN");
  add(Kind::row, "Shift", "#" + std::to_string(r.shift_id));
  add(Kind::row, "Opened", cashup_time(r.opened_at));
  add(Kind::row, "  by", r.opened_by);
  // An X report uses the same closed_at and closed_by fields for when and by whom it was taken.
  add(Kind::row, r.closing ? "Closed" : "Taken", cashup_time(r.closed_at));
  add(Kind::row, "  by", r.closed_by);

  // What a cashier must not miss comes first.
  if (!r.complete()) {
    add(Kind::warning, "INCOMPLETE: " + _plural(r.unrecorded, "event was", "events were") +
                           " not written to the till journal. These figures are short.");
    if (!r.journal_problem.empty()) add(Kind::text, r.journal_problem);
  }
  if (r.unsent > 0) {
    add(Kind::warning, _plural(r.unsent, "offline sale", "offline sales") + " not yet sent (" +
                           _money(r.unsent_total) + ")");
  }

  if (r.no_shift.any()) {
    add(Kind::warning, cashup_no_shift_text(r.no_shift));
    add(Kind::text, "Not in the figures below: count whether their cash is in the drawer.");
  }

  add(Kind::rule, "");
  add(Kind::heading, "SALES");
  add(Kind::row, "Sales (" + std::to_string(r.sales) + ")", _money(r.sales_total));
  add(Kind::row, "Returns (" + std::to_string(r.returns) + ")", _money(r.returns_total));
  // The returns total is subtracted: sales of 500.00 and returns of 120.00 give a net of 380.00.
  add(Kind::row, "Net", _money(r.sales_total - r.returns_total));
  if (r.credit_sales != 0) add(Kind::row, "On credit", _money(r.credit_sales));
  if (r.credit_returns != 0) add(Kind::row, "Credit returned", _money(r.credit_returns));
  add(Kind::row, "Discarded offline sales", std::to_string(r.discarded));
  if (!r.by_saletype.empty()) {
    add(Kind::heading, "BY SALE TYPE");
    for (const auto& t : r.by_saletype)
      add(Kind::row, t.saletype + " (" + std::to_string(t.count) + ")", _money(t.total));
  }
  add(Kind::heading, "NUMBERS");
  // An invoice number of 0 or an empty slip means there was none, so its row is left out; the text
  // below appears when all three are absent.
  if (r.first_invoice > 0)
    add(Kind::row, "Invoices",
        _range(std::to_string(r.first_invoice), std::to_string(r.last_invoice)));
  if (r.first_return_invoice > 0)
    add(Kind::row, "Return invoices",
        _range(std::to_string(r.first_return_invoice), std::to_string(r.last_return_invoice)));
  if (!r.first_slip.empty()) add(Kind::row, "Offline slips", _range(r.first_slip, r.last_slip));
  if (r.first_invoice == 0 && r.first_return_invoice == 0 && r.first_slip.empty())
    add(Kind::text, "No sales in this shift.");

  for (const CashupAccount& a : r.accounts) {
    add(Kind::rule, "");
    add(Kind::heading, a.is_cash ? a.name + " (drawer)" : a.name);
    if (a.is_cash) add(Kind::row, "Opening float", _money(a.opening_float));
    add(Kind::row, "Sales", _money(a.sales));
    // The minus sign turns an amount the report holds as positive into a deduction; change given
    // and paid out work the same way.
    if (a.returns != 0) add(Kind::row, "Returns", _money(-a.returns));
    if (a.is_cash) {
      add(Kind::row, "Change given", _money(-a.change));
      add(Kind::row, "Paid in", _money(a.paid_in));
      add(Kind::row, "Paid out", _money(-a.paid_out));
    }
    if (a.adjusted != 0) add(Kind::row, "Edits of closed shifts", _money(a.adjusted));
    add(Kind::row, "Expected", _money(a.expected));
    // The count is optional and may be read only when set; without it neither the count nor the
    // difference is shown.
    if (a.counted) {
      add(Kind::row, "Counted", _money(*a.counted));
      const std::int64_t d = a.difference();
      // A difference of -250 cents is labelled short and one of 250 over; the amount keeps its
      // sign beside the label.
      add(Kind::row, d == 0 ? "Difference" : (d > 0 ? "Difference (over)" : "Difference (short)"),
          _money(d));
    }
  }
  if (!r.moves.empty()) {
    add(Kind::rule, "");
    add(Kind::heading, "PAID IN / PAID OUT");
    for (const CashMove& m : r.moves) {
      // A kind other than "in" is treated as paid out, in both label and sign.
      add(Kind::row, std::string(m.kind == "in" ? "In: " : "Out: ") + m.reason,
          _money(m.kind == "in" ? m.amount : -m.amount));
    }
  }
  if (!r.adjustments.empty()) {
    add(Kind::rule, "");
    add(Kind::heading, "EDITS OF CLOSED SHIFTS");
    add(Kind::text, "Their Z reports stand as printed; the difference is counted here.");
    for (const CashupAdjustment& a : r.adjustments)
      add(Kind::row, _adjustment_text(r, a), _money(a.amount));
  }
  add(Kind::rule, "");
  // Only a closing report repeats the problem at its foot; an X report has just the warning near
  // the top.
  if (r.closing && !r.complete()) add(Kind::warning, "NOT BALANCED: figures incomplete");
  return out;
}

}  // namespace kova
