// The entry rules without widgets: the order scans land in, the quantity box, the
// recent-line commands and adding products (merge, newest first, stock refusal).
#include "ui/sale/sale_entry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/invoice_document.h"
#include "ui/sale/item_table_model.h"
#include "ui/sale/scan_queue.h"

namespace kova {
namespace {

// The id is 1000 plus the code's length plus the whole part of the price: "P101" at 50 gives 1054.
// "p101" at 50 gives 1054 too, so the two spellings count as one product, while P102 at 20 gets
// 1024. Codes of equal length at the same price share an id, so give products that must differ in
// a test different prices.
Json product(const std::string& code, double price, double stock = 100, double per_pack = 1) {
  return Json{{"id", 1000 + static_cast<int>(code.size()) + static_cast<int>(price)},
              {"code", code},
              {"name", "Item " + code},
              {"price", price},
              {"present_stock", stock},
              {"p_per_pack", per_pack}};
}

// Sets just the kind and the code; the other fields keep their defaults, so the reading stands for
// a plain scan without a count or return mark.
ScanBoxReading reading(const std::string& code) {
  ScanBoxReading r;
  r.kind = ScanBoxReading::Kind::Product;
  r.code = code;
  return r;
}

// The answers come back as C, B, A, the reverse of the scans. Nothing may leave while the oldest
// scan is open, so two takes come back empty and the third yields all three at once.
TEST(ScanQueue, AnswersArrivingOutOfOrderLeaveInScanOrderAndNoneIsLost) {
  ScanQueue queue;
  const long long a = queue.enqueue(reading("A"));
  const long long b = queue.enqueue(reading("B"));
  const long long c = queue.enqueue(reading("C"));
  queue.answer(c, product("C", 1), false);
  EXPECT_TRUE(queue.take_ready().empty()) << "C must wait for A and B";
  // A failed lookup fills its place just as an answer does. B is settled now but still stands
  // behind A, and it must come out later carrying its error instead of vanishing.
  queue.fail(b, std::make_exception_ptr(std::runtime_error("down")));
  EXPECT_TRUE(queue.take_ready().empty());
  queue.answer(a, product("A", 1), true);
  const auto ready = queue.take_ready();
  ASSERT_EQ(ready.size(), 3u);
  EXPECT_EQ(ready[0].reading.code, "A");
  EXPECT_TRUE(ready[0].from_cache);
  EXPECT_EQ(ready[1].reading.code, "B");
  EXPECT_TRUE(ready[1].error);
  EXPECT_EQ(ready[2].reading.code, "C");
  // Taking the ready entries removes them, the failed one included, so a lookup that went wrong
  // doesn't hold the count above zero.
  EXPECT_EQ(queue.waiting(), 0);
}

// Members are built in the order they are declared. The model needs the document and the entry
// needs both, so keep doc, model, entry in that order. The tests act through the entry and read
// the result from doc.
class SaleEntryTest : public ::testing::Test {
 protected:
  // Selling beyond stock is switched off and changing the rate is allowed. The stock refusals and
  // the rate commands below depend on these two values.
  SaleEntryTest()
      : doc(Json{{"zero_stock_allow", false}}, {"custom_rate_allow"}),
        model(doc),
        entry(doc, model) {
    doc.reset("cash", "2026-12-15");
    model.rebuild_columns();
  }
  InvoiceDocument doc;
  ItemTableModel model;
  SaleEntry entry;
};

// On a pack product the digits after the point count pieces. With 12 per pack, "2.5" is 2 + 5/12 =
// 2.4167 packs, or 2 packs and 5 pieces apart when show_pcs is on. With 1 per pack it stays the
// decimal 2.5. Text that gives no quantity above zero yields 1 with readable false, so callers
// must look at the flag and not just at the number.
TEST_F(SaleEntryTest, QuantityBoxReadsPacksAndPiecesOnlyOnPackProducts) {
  struct Case {
    const char* text;
    double per_pack;
    bool show_pcs;
    double qty, pcs;
    bool readable;
  };
  const Case cases[] = {
      {"2.5", 12, false, 2 + 5.0 / 12, 0, true},  // 2 packs and 5 pieces
      {"2.5", 12, true, 2, 5, true},
      {"0.1", 4, false, 0.25, 0, true},  // one piece of four, not a tenth
      {"2.5", 1, false, 2.5, 0, true},
      {"1,200", 1, false, 1200, 0, true},
      {"abc", 1, false, 1, 0, false},
      {"0", 1, false, 1, 0, false},
      {"-3", 1, false, 1, 0, false},
      {"", 12, false, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The document is shared by all the cases, so the setting is written on each pass, also when
    // it is false.
    doc.settings["show_pcs"] = c.show_pcs;
    const QtyPcs got = entry.read_qty_box(c.text, product("X", 10, 100, c.per_pack));
    // 5/12 has no exact binary form, hence the tolerance; the pieces are whole numbers and can be
    // compared directly.
    EXPECT_NEAR(got.qty, c.qty, 1e-9);
    EXPECT_DOUBLE_EQ(got.pcs, c.pcs);
    EXPECT_EQ(got.readable, c.readable);
  }
}

// P101 starts at 3 and P102 then goes above it. The repeat scan gives no quantity, which counts as
// one, so P101 becomes 3 + 1 = 4 and moves back to the top.
TEST_F(SaleEntryTest, ScanAgainMergesMovesTheLineFirstAndSaysSo) {
  ASSERT_TRUE(entry.add_product(product("P101", 50), 3.0, true, false, 0, true, false).added);
  ASSERT_TRUE(
      entry.add_product(product("P102", 20), std::nullopt, true, false, 0, true, false).added);
  ASSERT_EQ(doc.rows.front().code, "P102");
  // The same product typed in lower case goes onto the same line.
  const AddOutcome again =
      entry.add_product(product("p101", 50), std::nullopt, true, false, 0, true, false);
  ASSERT_TRUE(again.added);
  EXPECT_TRUE(again.repeat);
  ASSERT_EQ(doc.rows.size(), 2u);
  EXPECT_EQ(doc.rows.front().code, "P101");
  EXPECT_DOUBLE_EQ(doc.rows.front().qty, 4);
  // The product passed in is named "Item p101", yet the message says "Item P101": the text is
  // taken from the line already on the invoice.
  EXPECT_EQ(again.message.text, "Scanned again: Item P101");
  // A return is a negative quantity on the same line, 4 - 1 = 3. It isn't reported as a repeat
  // although the line existed, and its message ends with the quantity left.
  const AddOutcome back = entry.add_product(product("P101", 50), -1.0, true, true, 0, true, false);
  EXPECT_FALSE(back.repeat);
  EXPECT_DOUBLE_EQ(doc.rows.front().qty, 3);
  EXPECT_EQ(back.message.text, "Return added: Item P101  (3)");
  EXPECT_EQ(model.rowCount(), 2);
}

// Four pieces with four in stock are accepted, so the limit itself is allowed. One more would make
// 5; the check therefore counts what the line already holds, not just the new piece.
TEST_F(SaleEntryTest, StockRefusalLeavesTheInvoiceAlone) {
  ASSERT_TRUE(entry.add_product(product("P1", 10, 4), 4.0, true, false, 0, true, false).added);
  const AddOutcome out =
      entry.add_product(product("P1", 10, 4), std::nullopt, true, false, 0, true, false);
  EXPECT_FALSE(out.added);
  // The entry has no widgets, so a refusal travels back as data: the flag asks the caller for a
  // message box, and title and text are ready to show.
  EXPECT_TRUE(out.message.box);
  EXPECT_EQ(out.message.title, "Stock not available");
  EXPECT_EQ(out.message.text, "Not enough stock for 'Item P1'. Only 4 available.");
  EXPECT_DOUBLE_EQ(doc.rows.front().qty, 4);
}

// Each case starts from quantity 3. Adding 1 reaches the stock of 4 and passes; adding 5 would
// make 8, which is refused online but accepted offline. Subtracting 5 would give -2 and stops at
// 1, though the message still names the 5 that was typed.
TEST_F(SaleEntryTest, RecentLineCommands) {
  struct Case {
    const char* name;
    RecentLineCommand command;
    bool online;
    double qty_after, price_after;
    const char* message;
  };
  // The newest line holds 3 of a product with 4 in stock, at 50.
  const Case cases[] = {
      {"set", {'*', 2}, true, 2, 50, "Latest quantity set to 2"},
      {"set zero is one", {'*', 0}, true, 1, 50, "Latest quantity set to 1"},
      {"set above stock",
       {'*', 9},
       true,
       3,
       50,
       "Only 4 in stock \xE2\x80\x94 cannot set quantity that high."},
      {"add", {'+', 1}, true, 4, 50, "Added 1 to latest quantity"},
      {"add above stock",
       {'+', 5},
       true,
       3,
       50,
       "Only 4 in stock \xE2\x80\x94 cannot add that much."},
      {"add above stock offline", {'+', 5}, false, 8, 50, "Added 5 to latest quantity"},
      {"subtract never below one", {'-', 5}, true, 1, 50, "Subtracted 5 from latest quantity"},
      {"rate", {'=', 45.5}, true, 3, 45.5, "Latest price set to 45.5"},
      {"rate under the minimum",
       {'=', 30},
       true,
       3,
       50,
       "The rate 30 is below the minimum rate 40 for Item P101."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh line for each case keeps one command's result from becoming the next one's starting
    // point.
    doc.clear_rows();
    Json p = product("P101", 50, 4);
    // The lock of 40 lies between the two rates tried, so 45.5 is accepted and 30 is refused with
    // the price left at 50.
    p["minimum_rate_lock"] = 40;
    ASSERT_TRUE(entry.add_product(p, 3.0, true, false, 0, true, false).added);
    const CommandOutcome out = entry.recent_command(c.command, c.online);
    EXPECT_EQ(out.message.text, c.message);
    EXPECT_DOUBLE_EQ(doc.rows.front().qty, c.qty_after);
    EXPECT_DOUBLE_EQ(doc.rows.front().price, c.price_after);
    // The line total must follow a changed quantity or price at once, and must stay put when the
    // command was refused.
    EXPECT_NEAR(doc.rows.front().total, c.qty_after * c.price_after, 0.01);
  }
  doc.clear_rows();
  EXPECT_EQ(entry.recent_command({'+', 1}, true).message.text,
            "No item exists yet for this command.");
  // This product carries no minimum rate, so the refusal can come just from the missing feature.
  doc.allowed_features.clear();
  ASSERT_TRUE(entry.add_product(product("P101", 50), 3.0, true, false, 0, true, false).added);
  EXPECT_EQ(entry.recent_command({'=', 10}, true).message.text,
            "Changing the rate is not allowed on this till.");
  EXPECT_DOUBLE_EQ(doc.rows.front().price, 50);
}

// With ref_sale_invoice set, the lines already in the document are what may be returned. P202 is
// refused even as a negative quantity, and the row count stays at 1.
TEST_F(SaleEntryTest, ReturnAgainstASaleTakesOnlyItsLines) {
  doc.reset("cash_return", "2026-12-15");
  doc.ref_sale_invoice = 77;
  doc.add_saved_line(product("P101", 50), 2.0);
  const AddOutcome other = entry.add_product(product("P202", 5), -1.0, true, true, 0, true, false);
  EXPECT_FALSE(other.added);
  EXPECT_EQ(
      other.message.text,
      "'Item P202' is not on invoice 77.\n\nOnly items sold on that invoice can be returned.");
  EXPECT_EQ(doc.rows.size(), 1u);
  // A product the sale did hold is taken back onto its line.
  EXPECT_TRUE(entry.add_product(product("P101", 50), 1.0, true, false, 0, true, false).added);
  EXPECT_EQ(doc.rows.size(), 1u);
}

// An empty result means the number is accepted. Spaces, dashes and a leading plus are passed over,
// but at least one digit is needed, so "--" is refused. Prices are written without grouping or
// trailing zeros and keep more than six digits.
TEST(SaleEntryChecks, PhoneNumbersAndTypedRates) {
  EXPECT_EQ(SaleEntry::phone_refusal("0300 1234567"), "");
  EXPECT_EQ(SaleEntry::phone_refusal("+92-300-1234567"), "");
  EXPECT_EQ(SaleEntry::phone_refusal("03ab"),
            "A phone number holds digits only: '03ab' is not one.");
  EXPECT_EQ(SaleEntry::phone_refusal("--"), "A phone number holds digits only: '--' is not one.");
  EXPECT_EQ(SaleEntry::price_text(120.5), "120.5");
  EXPECT_EQ(SaleEntry::price_text(1234567.891), "1234567.891");
  EXPECT_EQ(SaleEntry::price_text(100), "100");
}

}  // namespace
}  // namespace kova
