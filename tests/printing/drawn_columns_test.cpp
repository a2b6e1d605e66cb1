// The item table keeps every number whole and inside its own cell, on both paper widths,
// however large the prices: nothing drawn on the receipt overlaps or crosses a grid line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/drawn_receipt.h"
#include "printing/receipt_data.h"
#include "printing/recording_canvas.h"

namespace kova {
namespace {

// Renders a three-item sale onto a recording canvas for each mix of price, paper width and MRP
// setting, then treats the recorded operations as plain rectangles. Texts and vertical lines are
// picked out of the recording; the texts are then checked against the expected amounts, the paper
// edges, one another and the lines. Payload, settings and canvas are built anew in each pass, so
// no case depends on another.
Json sale(double price) {
  Json products = Json::array();
  const std::vector<std::string> names = {"LED Television 55 inch Smart Ultra HD", "Tea",
                                          "Refrigerator Double Door Inverter"};
  for (size_t i = 0; i < names.size(); ++i) {
    const double qty = static_cast<double>(i + 2);
    // At a price of 389999 the third item costs 390221, and with a quantity of 4 its total is
    // 1560884, the widest number the last column has to hold.
    const double each = price + 111.0 * static_cast<double>(i);
    products.push_back({{"code", "P" + std::to_string(i)},
                        {"name", names[i]},
                        {"qty", qty},
                        {"price", each},
                        {"fbr_mrp", each + price / 10},
                        {"total", qty * each}});
  }
  return {{"invoice_no", "SI-004512"},
          {"saletype", "cash"},
          {"saledate", "08/09/2026 09:15"},
          {"customer_text", "Walk-in"},
          {"products", products}};
}

// The comparisons are strict, so boxes that only share an edge do not overlap: a text ending at x
// 100 may sit beside one starting at 100.
bool overlap(const CanvasOp& a, const CanvasOp& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

struct Case {
  double price;
  int width;
  bool mrp;
};

TEST(DrawnColumns, LargePricesStayWholeAndInsideTheirCells) {
  std::vector<Case> cases;
  for (double price : {1250.0, 18999.0, 389999.0}) {
    for (int width : {384, 576}) {
      for (bool mrp : {false, true}) cases.push_back({price, width, mrp});
    }
  }
  for (const Case& c : cases) {
    const std::string where = std::to_string(static_cast<long long>(c.price)) + " on " +
                              std::to_string(c.width) + (c.mrp ? " with MRP" : "");
    const Json settings = {{"show_mrp_on_invoice", c.mrp ? "True" : "False"}};
    const Json payload = sale(c.price);
    RecordingCanvas canvas(c.width, 203);
    render_receipt(canvas, payload, Json::object(), settings, Json::object(), std::string(""));

    std::vector<CanvasOp> texts;
    std::vector<CanvasOp> verticals;
    for (const CanvasOp& op : canvas.ops()) {
      if (op.kind == CanvasOp::text) texts.push_back(op);
      if (op.kind == CanvasOp::line && op.x1 == op.x2) verticals.push_back(op);
    }
    // Without this check a table drawn with no vertical lines would pass the crossing test below,
    // because that loop would have nothing to compare.
    ASSERT_FALSE(verticals.empty()) << where;

    // Every amount is drawn in one piece (never wrapped or cut).
    for (const Json& item : payload["products"]) {
      const std::string amount = receipt_amount(item["total"].get<double>(), 0);
      bool found = false;
      // The whole content must match, so an amount split over two operations matches neither of
      // them.
      for (const CanvasOp& t : texts) found = found || t.content == amount;
      EXPECT_TRUE(found) << where << ": " << amount;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      const CanvasOp& t = texts[i];
      EXPECT_GE(t.x1, 0) << where << ": '" << t.content << "' starts off the paper";
      EXPECT_LE(t.x2, c.width) << where << ": '" << t.content << "' runs off the paper";
      // Overlap is symmetric, so starting at i + 1 tests each pair once and keeps a text from
      // being compared with itself.
      for (size_t j = i + 1; j < texts.size(); ++j) {
        EXPECT_FALSE(overlap(t, texts[j]))
            << where << ": '" << t.content << "' overlaps '" << texts[j].content << "'";
      }
      for (const CanvasOp& v : verticals) {
        // The y ends are ordered with min and max because a line may be recorded in either
        // direction. A line exactly on a text's left or right edge does not count as crossing.
        const bool crosses = t.x1 < v.x1 && v.x1 < t.x2 && t.y1 < std::max(v.y1, v.y2) &&
                             std::min(v.y1, v.y2) < t.y2;
        EXPECT_FALSE(crosses) << where << ": a grid line at x " << v.x1 << " crosses '" << t.content
                              << "'";
      }
    }
  }
}

}  // namespace
}  // namespace kova
