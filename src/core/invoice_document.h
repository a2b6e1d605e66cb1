#pragma once
// The sale invoice being typed, as plain data: header, rows, payment and totals, and the
// sale payload in which an invoice travels to the server, the outbox, the draft and the
// receipt. Belongs to the GUI thread; background work only ever sees to_payload().
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/invoice_row.h"
#include "rules/json.h"
#include "rules/pricing.h"

namespace kova {

inline const std::vector<std::string> SALE_TYPES = {"cash", "credit", "cash_return",
                                                    "credit_return"};
inline const std::vector<std::string> RETURN_TYPES = {"cash_return", "credit_return"};
inline const std::vector<std::string> CREDIT_TYPES = {"credit", "credit_return"};

class InvoiceDocument {
 public:
  // `settings`: the tenant's settings from the bootstrap (booleans or text); the owner
  // replaces them before every reset or load. `allowed_features`: the user's permissions.
  explicit InvoiceDocument(Json settings = Json::object(),
                           std::set<std::string> allowed_features = {});

  Json settings;
  std::set<std::string> allowed_features;

  // The lines in display order. Edit their members directly; recalc() prices every row
  // whose members changed since it was last priced.
  std::vector<InvoiceRow> rows;
  std::optional<long long> invoice_no;
  std::string saletype = "cash";
  std::string saledate;
  std::string rate_type = "local_sale";
  long long customer_id = 0;
  std::string customer_name;
  double customer_balance = 0.0;
  long long area_id = 0;
  long long order_booker_id = 0;
  std::string cash_customer_phone;
  std::string cash_customer_name;
  std::string cash_customer_address;
  std::string cash_customer_voucher_no;
  double flat_discount = 0.0;
  double transport_charges = 0.0;
  double other_charges = 0.0;
  double flat_sale_tax = 0.0;
  double received_amount = 0.0;
  long long bank_id = 0;
  std::string payment_remarks;
  Json bank_rows = Json::array();  // [{bank_id, amount}] of a split payment
  bool split_payment = false;
  long long ref_sale_invoice = 0;
  long long temp_invoice_id = 0;
  InvoiceTotals totals;

  void reset(const std::string& saletype = "cash", const std::string& saledate = "");

  bool is_return() const;
  bool is_credit() const;
  bool is_editing() const;
  std::string tx() const;  // "return" or "sale": the server's number series
  bool has_content() const { return !rows.empty(); }
  double total_received() const;
  double balance_due() const;

  bool flag(const std::string& name, bool fallback = false) const;
  bool has_feature(const std::string& code) const;

  bool stock_allowed(const Json& units, const Json& present_stock, bool stock_known = true,
                     bool no_stock_manage = false, bool online = true) const;

  // Adds a scanned or picked product, or adds to the row with exactly the same code.
  // A null `qty` means none typed. Returns the row added or changed (valid until rows
  // change), or nullptr when stock refused it and nothing changed.
  InvoiceRow* add_product(const Json& product, const Json& qty = nullptr, bool merge = true,
                          const Json& pcs = 0, bool online = true);
  // Adds a line copied from a saved invoice's item; it keeps that sale's rate and discounts.
  InvoiceRow& add_saved_line(const Json& item, const Json& qty = nullptr);
  void remove_row(int index);
  void clear_rows();

  // Prices one row now (the bale rule for the document's rate type, then the line).
  LineResult recalc_row(InvoiceRow& row);
  // Prices every row not priced since its last change, then the invoice totals.
  const InvoiceTotals& recalc();
  void reprice_all(const std::string& rate_type);

  std::vector<std::string> problems() const;
  std::vector<std::string> warnings() const;
  Json bank_payments() const;
  // The payload item of one row: the priced line with fbr_mrp and the packs/pieces split
  // the tenant sells in.
  Json line_item(const InvoiceRow& row) const;
  // The sale payload the server's save and update take.
  Json to_payload();
  // The payload for the till's own copies (draft, parked invoice, queued invoice): each
  // item also keeps the fbr_sale_type and minimum_rate_lock it was priced with, which the
  // server's item leaves out, so that load_payload gives back exactly the totals shown.
  Json to_stored_payload();
  void load_payload(const Json& payload, std::optional<long long> invoice_no = std::nullopt);
};

// The members a stored payload's items keep beyond the server's item.
inline const std::vector<std::string> STORED_ITEM_KEYS = {"fbr_sale_type", "minimum_rate_lock"};
// A stored payload as the server takes it: STORED_ITEM_KEYS removed from every item, so a
// queued or reloaded invoice reaches the server exactly as to_payload() gives it.
Json server_payload_of(const Json& stored);

}  // namespace kova
