/*
 * Converts a cash-up report to a JSON object and back, and finds its cash account. Writing puts
 * down every stored figure as it stands and calculates nothing; reading goes through _get, which
 * puts a default in place of a value it cannot use. The two directions are tied together only by
 * their key names, so a field added or renamed in one must change in the other, or it silently
 * reads back as its default.
 */
#include "core/cashup_report.h"

namespace kova {

// Returns the first account flagged as cash, or null when there is none. The pointer leads into
// `accounts`, so it is valid only while the report lives and that vector is not changed.
const CashupAccount* CashupReport::cash() const {
  for (const auto& a : accounts)
    if (a.is_cash) return &a;
  return nullptr;
}

Json CashupReport::to_json() const {
  Json j = Json::object();
  j["closing"] = closing;
  j["shift_id"] = shift_id;
  j["opened_at"] = opened_at;
  j["closed_at"] = closed_at;
  j["opened_by"] = opened_by;
  j["closed_by"] = closed_by;
  // Made an array from the start, so that a report without accounts writes [] rather than null.
  // The other lists below do the same.
  Json acc = Json::array();
  for (const auto& a : accounts) {
    Json x = {{"account_id", a.account_id}, {"name", a.name},
              {"is_cash", a.is_cash},       {"opening_float", a.opening_float},
              {"sales", a.sales},           {"returns", a.returns},
              {"change", a.change},         {"paid_in", a.paid_in},
              {"paid_out", a.paid_out},     {"adjusted", a.adjusted},
              {"expected", a.expected}};
    // Null keeps "not counted" apart from a count of 0. With 500 expected, a count of 0 gives a
    // difference() of -500, while no count gives 0. The difference itself is not written, as it
    // follows from these two values.
    x["counted"] = a.counted ? Json(*a.counted) : Json();
    acc.push_back(std::move(x));
  }
  j["accounts"] = std::move(acc);
  Json types = Json::array();
  for (const auto& t : by_saletype)
    types.push_back({{"saletype", t.saletype}, {"count", t.count}, {"total", t.total}});
  j["by_saletype"] = std::move(types);
  Json mv = Json::array();
  for (const auto& m : moves)
    mv.push_back(
        {{"kind", m.kind}, {"amount", m.amount}, {"reason", m.reason}, {"by", m.by}, {"at", m.at}});
  j["moves"] = std::move(mv);
  Json adj = Json::array();
  for (const auto& a : adjustments)
    adj.push_back({{"invoice_no", a.invoice_no},
                   {"slip_no", a.slip_no},
                   {"tx", a.tx},
                   {"from_shift", a.from_shift},
                   {"account_id", a.account_id},
                   {"amount", a.amount}});
  j["adjustments"] = std::move(adj);
  j["no_shift"] = {{"sales", no_shift.sales},
                   {"returns", no_shift.returns},
                   {"edits", no_shift.edits},
                   {"cash", no_shift.cash}};
  j["sales"] = sales;
  j["returns"] = returns;
  j["discarded"] = discarded;
  j["unsent"] = unsent;
  j["unsent_total"] = unsent_total;
  j["sales_total"] = sales_total;
  j["returns_total"] = returns_total;
  j["credit_sales"] = credit_sales;
  j["credit_returns"] = credit_returns;
  j["first_invoice"] = first_invoice;
  j["last_invoice"] = last_invoice;
  j["first_return_invoice"] = first_return_invoice;
  j["last_return_invoice"] = last_return_invoice;
  j["first_slip"] = first_slip;
  j["last_slip"] = last_slip;
  // These two travel with the figures because complete() is worked out from them, so a report read
  // back still tells whether its figures are whole.
  j["unrecorded"] = unrecorded;
  j["journal_problem"] = journal_problem;
  return j;
}

namespace {

template <typename T>
T _get(const Json& j, const char* key, T fallback) {
  if (!j.is_object()) return fallback;
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  try {
    return it->get<T>();
  } catch (const Json::exception&) {
    return fallback;
  }
}

}  // namespace

std::optional<CashupReport> CashupReport::from_json(const Json& j) {
  // The one condition that refuses a report: without an "accounts" member there is no result.
  // Other missing or mistyped fields take their defaults and the report is still returned.
  if (!j.is_object() || !j.contains("accounts")) return std::nullopt;
  CashupReport r;
  r.closing = _get<bool>(j, "closing", false);
  r.shift_id = _get<std::int64_t>(j, "shift_id", 0);
  r.opened_at = _get<double>(j, "opened_at", 0);
  r.closed_at = _get<double>(j, "closed_at", 0);
  r.opened_by = _get<std::string>(j, "opened_by", "");
  r.closed_by = _get<std::string>(j, "closed_by", "");
  for (const Json& x : j["accounts"]) {
    CashupAccount a;
    a.account_id = _get<std::int64_t>(x, "account_id", 0);
    a.name = _get<std::string>(x, "name", "");
    a.is_cash = _get<bool>(x, "is_cash", false);
    a.opening_float = _get<std::int64_t>(x, "opening_float", 0);
    a.sales = _get<std::int64_t>(x, "sales", 0);
    a.returns = _get<std::int64_t>(x, "returns", 0);
    a.change = _get<std::int64_t>(x, "change", 0);
    a.paid_in = _get<std::int64_t>(x, "paid_in", 0);
    a.paid_out = _get<std::int64_t>(x, "paid_out", 0);
    a.adjusted = _get<std::int64_t>(x, "adjusted", 0);
    a.expected = _get<std::int64_t>(x, "expected", 0);
    // Read without _get, since a missing count must stay empty instead of becoming 0. The
    // contains() test has to come first: [] on a const object needs the key to exist.
    if (x.is_object() && x.contains("counted") && x["counted"].is_number_integer())
      a.counted = x["counted"].get<std::int64_t>();
    r.accounts.push_back(std::move(a));
  }
  // A missing list, or one that is not an array, stays empty. The braces here and in the lists
  // below fill the struct by position, so the values must follow the order in which its members
  // are declared; swapping two integers would still compile.
  if (j.contains("by_saletype") && j["by_saletype"].is_array())
    for (const Json& x : j["by_saletype"])
      r.by_saletype.push_back({_get<std::string>(x, "saletype", ""), _get<int>(x, "count", 0),
                               _get<std::int64_t>(x, "total", 0)});
  if (j.contains("moves") && j["moves"].is_array())
    for (const Json& x : j["moves"])
      r.moves.push_back({_get<std::string>(x, "kind", ""), _get<std::int64_t>(x, "amount", 0),
                         _get<std::string>(x, "reason", ""), _get<std::string>(x, "by", ""),
                         _get<double>(x, "at", 0)});
  if (j.contains("adjustments") && j["adjustments"].is_array())
    for (const Json& x : j["adjustments"])
      r.adjustments.push_back(
          {_get<std::int64_t>(x, "invoice_no", 0), _get<std::string>(x, "slip_no", ""),
           _get<std::string>(x, "tx", "sale"), _get<std::int64_t>(x, "from_shift", 0),
           _get<std::int64_t>(x, "account_id", 0), _get<std::int64_t>(x, "amount", 0)});
  // Also filled by position: sales, returns, edits, then cash. If the member is not an object,
  // _get makes all four 0.
  if (j.contains("no_shift")) {
    const Json& n = j["no_shift"];
    r.no_shift = {_get<int>(n, "sales", 0), _get<int>(n, "returns", 0), _get<int>(n, "edits", 0),
                  _get<std::int64_t>(n, "cash", 0)};
  }
  r.sales = _get<int>(j, "sales", 0);
  r.returns = _get<int>(j, "returns", 0);
  r.discarded = _get<int>(j, "discarded", 0);
  r.unsent = _get<int>(j, "unsent", 0);
  r.unsent_total = _get<std::int64_t>(j, "unsent_total", 0);
  r.sales_total = _get<std::int64_t>(j, "sales_total", 0);
  r.returns_total = _get<std::int64_t>(j, "returns_total", 0);
  r.credit_sales = _get<std::int64_t>(j, "credit_sales", 0);
  r.credit_returns = _get<std::int64_t>(j, "credit_returns", 0);
  r.first_invoice = _get<std::int64_t>(j, "first_invoice", 0);
  r.last_invoice = _get<std::int64_t>(j, "last_invoice", 0);
  r.first_return_invoice = _get<std::int64_t>(j, "first_return_invoice", 0);
  r.last_return_invoice = _get<std::int64_t>(j, "last_return_invoice", 0);
  r.first_slip = _get<std::string>(j, "first_slip", "");
  r.last_slip = _get<std::string>(j, "last_slip", "");
  // When both keys are absent the defaults are 0 and "", and complete() then returns true.
  r.unrecorded = _get<int>(j, "unrecorded", 0);
  r.journal_problem = _get<std::string>(j, "journal_problem", "");
  return r;
}

}  // namespace kova
