#pragma once
// The X report (the shift so far) and the Z report (the shift closed) of one till, as
// plain figures in cents. Built by the till journal; printed and shown as it is. A Z
// report is kept as it was at closing (to_json/from_json) so it prints again unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/json.h"

namespace kova {

struct CashupAccount {
  std::int64_t account_id = 0;
  std::string name;
  bool is_cash = false;
  std::int64_t opening_float = 0;  // cash only
  std::int64_t sales = 0;          // taken on sales, change included
  std::int64_t returns = 0;        // paid back on returns
  std::int64_t change = 0;         // cash only: change handed back (net of change on returns)
  std::int64_t paid_in = 0;        // cash only
  std::int64_t paid_out = 0;       // cash only
  std::int64_t adjusted = 0;       // sales of closed shifts edited in this one
  std::int64_t expected = 0;
  std::optional<std::int64_t> counted;  // Z only
  std::int64_t difference() const { return counted ? *counted - expected : 0; }
};

struct CashupTypeTotal {
  std::string saletype;
  int count = 0;
  std::int64_t total = 0;  // grand totals
};

struct CashMove {
  std::string kind;  // "in" or "out"
  std::int64_t amount = 0;
  std::string reason;
  std::string by;
  double at = 0;
};

// A sale of an already closed shift changed in this one (an edit after its Z, or its
// outbox row discarded): that Z stays as it was printed and this shift carries what the
// account should now hold more (or less) because of it.
struct CashupAdjustment {
  std::int64_t invoice_no = 0;
  std::string slip_no;
  std::string tx;  // "sale" or "return", as the sale now stands
  std::int64_t from_shift = 0;
  std::int64_t account_id = 0;
  std::int64_t amount = 0;
};

// Sales, returns and edits made while no shift was open: named by the next shift's
// reports but never counted in its figures, since their cash may or may not be in the float.
struct NoShiftSales {
  int sales = 0;
  int returns = 0;
  int edits = 0;
  std::int64_t cash = 0;  // what they took into the drawer, net of change and refunds
  bool any() const { return sales + returns + edits > 0; }
};

struct CashupReport {
  bool closing = false;  // a Z report
  std::int64_t shift_id = 0;
  double opened_at = 0;
  double closed_at = 0;  // Z: when it closed; X: when it was taken
  std::string opened_by;
  std::string closed_by;                // Z: who closed; X: who asked
  std::vector<CashupAccount> accounts;  // cash first, then by account id
  std::vector<CashupTypeTotal> by_saletype;
  std::vector<CashMove> moves;
  std::vector<CashupAdjustment> adjustments;
  NoShiftSales no_shift;  // since the last Z, before this shift opened
  int sales = 0;
  int returns = 0;
  int discarded = 0;
  int unsent = 0;  // offline sales still waiting in the outbox
  std::int64_t unsent_total = 0;
  std::int64_t sales_total = 0;    // grand totals of sales
  std::int64_t returns_total = 0;  // grand totals of returns
  std::int64_t credit_sales = 0;   // left on account by sales
  std::int64_t credit_returns = 0;
  std::int64_t first_invoice = 0, last_invoice = 0;  // sale series
  std::int64_t first_return_invoice = 0, last_return_invoice = 0;
  std::string first_slip, last_slip;
  // Events the journal could not write this shift: the figures are then incomplete.
  int unrecorded = 0;
  std::string journal_problem;

  const CashupAccount* cash() const;
  bool complete() const { return unrecorded == 0 && journal_problem.empty(); }

  Json to_json() const;
  static std::optional<CashupReport> from_json(const Json& j);
};

}  // namespace kova
