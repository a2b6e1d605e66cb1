#pragma once
// What the sale screen's entry boxes do to the invoice, without widgets: reading the
// quantity box, the commands that correct the newest line, adding a scanned or picked
// product (merge, newest line first, stock refusal) and the checks on typed input. Each
// call gives back the message the screen shows; a refused input leaves the invoice as it
// was.
#include <optional>
#include <string>

#include "rules/json.h"
#include "rules/scan.h"

namespace kova {

class InvoiceDocument;
class ItemTableModel;

struct QtyPcs {
  double qty = 1;
  double pcs = 0;
  bool readable = true;  // false when the box held no number above 0
};

// How the screen tells the operator: a status-bar line or a warning box.
struct EntryMessage {
  bool box = false;
  std::string title;  // of the box
  std::string text;
  double seconds = 2.5;  // in the status bar
};

struct AddOutcome {
  bool added = false;
  int row = -1;         // where the line now is (0: the newest)
  bool repeat = false;  // a scan of a product already on the invoice
  EntryMessage message;
};

struct CommandOutcome {
  bool changed = false;
  int column = -1;  // the grid cell to make current on the first row
  EntryMessage message;
};

// A name-picked product ready to add, or the reason it cannot be.
struct PickedLine {
  std::optional<Json> product;
  QtyPcs amount;
  EntryMessage refusal;
};

class SaleEntry {
 public:
  SaleEntry(InvoiceDocument& document, ItemTableModel& model) : _doc(document), _model(model) {}

  // The quantity box: commas removed; on a pack product (when not selling pieces-wise)
  // "2.5" is 2 packs and 5 pieces; any other text a plain number.
  QtyPcs read_qty_box(const std::string& text, const Json& product) const;

  // A recent-line command on the first row.
  CommandOutcome recent_command(const RecentLineCommand& command, bool online);

  // The one way a product reaches the invoice from the entry boxes.
  AddOutcome add_product(const Json& product, std::optional<double> qty, bool from_scan,
                         bool return_scan, double pcs, bool online, bool from_cache);

  // The pending product priced as typed in the quantity and price boxes.
  PickedLine picked_line(const Json& pending, const std::string& qty_text,
                         const std::string& price_text) const;

  // A rate the operator typed that the product's minimum rate forbids; empty when allowed.
  static std::string rate_refusal(const Json& product, double rate);
  // A walk-in phone number that cannot be one: a message, or empty when it may be looked up.
  static std::string phone_refusal(const std::string& phone);
  // A price as the price box shows it: up to 10 significant digits, no trailing zeros.
  static std::string price_text(double price);

 private:
  bool _pieces_wise() const;
  InvoiceDocument& _doc;
  ItemTableModel& _model;
};

}  // namespace kova
