// The sale payload is what the server, the outbox, the draft and the receipt all read: its
// keys, their order and every number must stay exactly as they are written here.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/invoice_document.h"

namespace kova {
namespace {

// Builds one invoice from fixed lines and charges under a fixed clock, then compares the dumped
// payload with a literal string. Comparing text also catches a reordered key or a number that
// changes kind: 2 and 2.0 are equal as Json values but dump differently. The clock must be
// replaced before to_payload runs, because sold_at is taken from it. The line ids are overwritten
// before the dump, since they differ from run to run.
Json settings_with_everything_shown() {
  return Json{{"show_gst", true},          {"show_f_tax", "1"},       {"show_bonus", "yes"},
              {"show_bags_columns", "on"}, {"show_extra_disc", true}, {"show_pcs", true}};
}

// One invoice touching every rule that shapes a line: discounts, both taxes, a Third
// Schedule line, a lock that removes a discount, pieces, a bale, a variant and a saved line.
InvoiceDocument rich_invoice() {
  InvoiceDocument doc(settings_with_everything_shown());
  doc.reset("cash", "2025-09-04");
  // The comma in the price text is dropped. Five pieces of a pack of 12 make the quantity 2 + 5/12
  // = 2.41667, worth 3022.16. Taking off 7.5 % leaves 2795.50, and 3 per unit takes off 7.25 more,
  // leaving 2788.25. Both taxes are charged on that same base, 17 + 3 = 20 %, so the total is
  // 3345.90.
  doc.add_product({{"prod_id", 11},
                   {"code", "TAX"},
                   {"name", "Taxed"},
                   {"price", "1,250.55"},
                   {"disc", 7.5},
                   {"to", 3},
                   {"gst", 17},
                   {"f_tax", 3},
                   {"p_per_pack", 12},
                   {"present_stock", 40},
                   {"fbr_mrp", "1500"}},
                  2, true, 5);
  // GST stays 17 in the payload but is not charged; only the 2 % f_tax is added, so 100 becomes
  // 102.
  doc.add_product({{"prod_id", 12},
                   {"code", "THIRD"},
                   {"name", "Third"},
                   {"price", 100},
                   {"gst", 17},
                   {"f_tax", 2},
                   {"fbr_sale_type", "3rd Schedule Goods"},
                   {"fbr_mrp", 130},
                   {"variant_id", 4}});
  // A 10 % discount would give 90, below the lock of 95, so disc falls to 0 and the line totals 3
  // x 100 = 300.
  doc.add_product({{"prod_id", 13},
                   {"code", "LOCK"},
                   {"name", "Locked"},
                   {"price", 100},
                   {"disc", 10},
                   {"minimum_rate_lock", 95}},
                  3);
  // The quantity of 50 reaches cotton_size, so the price becomes 10 instead of 12 and the total
  // 500.
  doc.add_product({{"prod_id", 14},
                   {"code", "BALE"},
                   {"name", "Bale"},
                   {"price", 12},
                   {"l_sale_price", 12},
                   {"whole_sale_price", 10},
                   {"cotton_size", 50}},
                  50);
  // The two discounts apply one after the other: 33.33 x 0.99 x 0.975 = 32.17, where a single 3.5
  // % would give 32.16.
  doc.add_saved_line({{"id", 15},
                      {"code", "OLD"},
                      {"name", "Old line"},
                      {"qty", 1},
                      {"pcs", 0},
                      {"price", 33.33},
                      {"disc", 1},
                      {"extra_disc", 2.5},
                      {"variant_id", "7"},
                      {"fbr_mrp", 0},
                      {"line_uid", "ignored"}});
  // This product has id instead of prod_id. Its negative quantity gives -0.3 and lowers sub_total
  // and qty_posted.
  doc.add_product({{"id", 16}, {"code", ""}, {"name", "No code"}, {"price", 0.1}}, -3);
  doc.customer_name = "Walk-in";
  doc.cash_customer_phone = "0300 1234567";
  // The lines add up to 4279.77; less 12.345, plus 50 and 0.5, that is 4317.925. flat_sale_tax is
  // a percentage: 1.5 % on top gives 4382.69, written as the whole number 4383.
  doc.flat_discount = 12.345;
  doc.transport_charges = 50;
  doc.other_charges = 0.5;
  doc.flat_sale_tax = 1.5;
  doc.received_amount = 4000;
  doc.bank_id = 2;
  doc.payment_remarks = "paid";
  return doc;
}

// Line ids are random; the rest is fixed.
Json without_line_uids(Json payload) {
  // Overwriting an existing key keeps its place. If to_payload stopped writing line_uid, this
  // would append it at the end of the item and the comparison would still fail.
  for (Json& item : payload["products"]) item["line_uid"] = "uid";
  return payload;
}

TEST(InvoicePayloadBytes, StayExactlyAsTheServerExpects) {
  ManualClock clock(QDateTime(QDate(2025, 9, 4), QTime(15, 7, 9)));
  ScopedClock scoped(clock);
  InvoiceDocument doc = rich_invoice();
  // qty_posted counts pieces as part of a pack: 2.41667 + 1 + 3 + 50 + 1 - 3 = 54.41667.
  const std::string dumped = without_line_uids(doc.to_payload()).dump();
  const char* expected =
      R"({"qty_posted":54.416666666666664,"saletype":"cash","hold":0,"contract_id":0,"saledate":"2025-09-04","sold_at":"2025-09-04T15:07:09","area":0,"customer":0,"customer_text":"Walk-in","vendor_text":"","order_booker":0,"veh_hidden_id":0,"veh_hidden_reading":0,"cash_customer_phone":"0300 1234567","cash_customer_name":"","cash_customer_address":"","cash_customer_voucher_no":"","products":[{"id":11,"code":"TAX","name":"Taxed","qty":2.0,"pcs":5.0,"bonus":0.0,"bags_qty":0.0,"price":1250.55,"gst":17.0,"f_tax":3.0,"disc":7.5,"to":3.0,"extra_disc":0.0,"p_per_pack":12.0,"total":3345.9,"line_uid":"uid","variant_id":null,"serial_id":null,"spec_a":"","spec_b":"","fbr_mrp":1500.0},{"id":12,"code":"THIRD","name":"Third","qty":1.0,"pcs":0.0,"bonus":0.0,"bags_qty":0.0,"price":100.0,"gst":17.0,"f_tax":2.0,"disc":0.0,"to":0.0,"extra_disc":0.0,"p_per_pack":1.0,"total":102.0,"line_uid":"uid","variant_id":null,"serial_id":null,"spec_a":"","spec_b":"","fbr_mrp":130.0},{"id":13,"code":"LOCK","name":"Locked","qty":3.0,"pcs":0.0,"bonus":0.0,"bags_qty":0.0,"price":100.0,"gst":0.0,"f_tax":0.0,"disc":0.0,"to":0.0,"extra_disc":0.0,"p_per_pack":1.0,"total":300.0,"line_uid":"uid","variant_id":null,"serial_id":null,"spec_a":"","spec_b":"","fbr_mrp":0.0},{"id":14,"code":"BALE","name":"Bale","qty":50.0,"pcs":0.0,"bonus":0.0,"bags_qty":0.0,"price":10.0,"gst":0.0,"f_tax":0.0,"disc":0.0,"to":0.0,"extra_disc":0.0,"p_per_pack":1.0,"total":500.0,"line_uid":"uid","variant_id":null,"serial_id":null,"spec_a":"","spec_b":"","fbr_mrp":0.0},{"id":15,"code":"OLD","name":"Old line","qty":1.0,"pcs":0.0,"bonus":0.0,"bags_qty":0.0,"price":33.33,"gst":0.0,"f_tax":0.0,"disc":1.0,"to":0.0,"extra_disc":2.5,"p_per_pack":1.0,"total":32.17,"line_uid":"uid","variant_id":"7","serial_id":null,"spec_a":"","spec_b":"","fbr_mrp":0.0},{"id":16,"code":"","name":"No code","qty":-3.0,"pcs":0.0,"bonus":0.0,"bags_qty":0.0,"price":0.1,"gst":0.0,"f_tax":0.0,"disc":0.0,"to":0.0,"extra_disc":0.0,"p_per_pack":1.0,"total":-0.3,"line_uid":"uid","variant_id":null,"serial_id":null,"spec_a":"","spec_b":"","fbr_mrp":0.0}],"sub_total":4279.77,"flat_discount":12.345,"transport_charges":50.0,"other_charges":0.5,"flat_sale_tax":1.5,"grand_total":4383,"payment_remarks":"paid","bank_payments":[{"bank_id":2,"amount":4000.0}],"cheques":[],"total_received_all":4000.0,"payment_method":"bank","total_received_by_cash":4000.0,"total_received_by_bank":0,"selected_bank":2})";
  EXPECT_EQ(dumped, expected);
}

}  // namespace
}  // namespace kova
