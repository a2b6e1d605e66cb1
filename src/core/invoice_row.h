#pragma once
// One line of the sale invoice: the members its payload item carries, the figures it was
// priced with, and the hidden state that never reaches the server. The sale screen reads
// and writes the members directly; the document prices a row again whenever one of its
// members differs from what it was last priced with, so a direct edit never leaves a stale
// total behind.
#include <optional>
#include <string>

#include "rules/json.h"
#include "rules/pricing.h"

namespace kova {

struct InvoiceRow {
  // --- sent in the payload item ---
  std::string line_uid;   // canonical UUID of the line; kept across reloads
  long long id = 0;       // product id the server saves the line under
  long long prod_id = 0;  // catalogue product id (a saved item's id)
  std::string code;       // product code; a scan merges into the row with exactly this code
  std::string name;       // product name as shown and printed
  double qty = 0;         // packs (whole units when p_per_pack is 1); negative on a return line
  double pcs = 0;         // loose pieces, a fraction of a pack each
  double bonus = 0;       // free units: move stock, never money
  double bags = 0;        // bags, sent as bags_qty
  double price = 0;       // unit price before discounts and taxes
  double disc = 0;        // discount, percent of the price
  double to = 0;          // discount, amount per unit
  double extra_disc = 0;  // extra discount, percent of the line total
  double gst = 0;         // sales tax, percent
  double f_tax = 0;       // further tax, percent
  double p_per_pack = 1;  // pieces in a pack; never 0
  Json variant_id;        // the variant as the saved item carried it; null when none
  double total = 0;       // line total (2 places) as last priced
  double fbr_mrp = 0;     // retail price printed on the pack; sent as fbr_mrp

  // --- priced with, never sent to the server ---
  double present_stock = 0;      // stock figure the product record carried
  double minimum_rate_lock = 0;  // lowest taxed rate a discount may bring the line to; 0 = none
  std::string fbr_sale_type;     // tax class text; one containing "3rd Schedule" pays no GST

  // --- hidden state ---
  Json product;               // the product record as received; null for a line from a saved item
  bool price_edited = false;  // rate typed by the operator or kept from a saved sale: no re-pricing
  bool stock_known = false;   // present_stock came from a live product record
  bool discount_reset = false;  // the minimum-rate lock removed the discounts when last priced
  double units = 0;             // sellable units as last priced (packs, pieces as a fraction)

  // A fresh row from a scanned or picked product record; an empty `qty` gives 0 when
  // pieces are given and 1 otherwise. Not priced yet.
  static InvoiceRow from_product(const Json& product, const Json& qty, double pcs);
  // A row from an item of a saved sale payload (the server's, a parked, queued or drafted
  // copy). It keeps the item's rate, discounts and taxes. Not priced yet.
  static InvoiceRow from_item(const Json& item);

  // Prices the row: the bale rule first (for the document's rate type and list-rate mode),
  // then the line arithmetic; a discount removed by the lock is written back into `disc`
  // and `to`. Sets `total`, `units` and `discount_reset`.
  LineResult recompute(const std::string& rate_type, bool list_rate_mode);
  // True once the row is priced and no member changed since. The product record and the
  // document's rate type are not watched: a new rate type goes through reprice_all().
  bool priced() const;

  // The row as the pricing rules read a row map (line_to_payload, calculate_invoice).
  Json to_map() const;

 private:
  // The members pricing reads and writes, as they were when the row was last priced.
  struct Priced {
    double qty, pcs, bonus, price, disc, to, extra_disc, gst, f_tax, p_per_pack;
    double minimum_rate_lock, total, units;
    std::string fbr_sale_type;
    bool price_edited;
    bool operator==(const Priced& o) const;
  };
  Priced _current() const;
  std::optional<Priced> _priced_with;  // empty until the row is first priced
};

}  // namespace kova
