// Geometry of the drawn receipt's layout operations, read back from a recording canvas.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "printing/receipt_layout.h"
#include "printing/recording_canvas.h"

namespace kova {
namespace {

// Drives ReceiptLayout on a recording canvas and compares the recorded rectangles with positions
// worked out from the page width, the margins and the measured line height. Text heights are
// measured on the canvas rather than written as numbers, so most expectations follow whatever font
// is in use. The fixture starts the layout before each test body runs, while the last test builds
// its own narrower canvas and has to call start() itself.
const int PAGE = 576;
const int DPI = 203;

std::vector<CanvasOp> of_kind(const RecordingCanvas& c, CanvasOp::Kind kind) {
  std::vector<CanvasOp> out;
  for (const CanvasOp& op : c.ops()) {
    if (op.kind == kind) out.push_back(op);
  }
  return out;
}

// Gives the first operation whose text matches completely, or null. The pointer refers to the
// canvas's own list, so look it up after the drawing it belongs to is finished.
const CanvasOp* text_op(const RecordingCanvas& c, const std::string& content) {
  for (const CanvasOp& op : c.ops()) {
    if (op.kind == CanvasOp::text && op.content == content) return &op;
  }
  return nullptr;
}

class LayoutTest : public ::testing::Test {
 protected:
  // The order of these members matters, since they are initialised from top to bottom: the layout
  // needs the canvas, y0 needs the layout, and line_h measures on the canvas.
  RecordingCanvas canvas{PAGE, DPI};
  ReceiptLayout layout{canvas};
  int y0 = layout.start();
  int line_h = canvas.measure("Xg", ReceiptFont::normal).height;
};

TEST_F(LayoutTest, MarginsAndFontSizeFollowTheDevice) {
  EXPECT_EQ(y0, 10);
  EXPECT_EQ(layout.left(), 14);
  // The side margins are equal, 576 - 562 = 14, which leaves 548 dots for the table columns and
  // the logo.
  EXPECT_EQ(layout.right(), 562);
  // 10 pt at 203 dpi asks for a 28-pixel character height; the line is a little taller.
  EXPECT_GE(line_h, 28);
  EXPECT_LE(line_h, 40);
  RecordingCanvas fine(PAGE, 406);
  // Twice the resolution should give about twice the height; asking only for more than one and a
  // half times leaves room for font rounding.
  EXPECT_GT(fine.measure("Xg", ReceiptFont::normal).height, line_h * 3 / 2);
}

TEST_F(LayoutTest, TableRowsGrowWithWrappedNamesAndCellsCentreVertically) {
  // Each share of the 548 dots is cut to a whole number: 43, 241, 71 and 87. The last column runs
  // on to the right margin, so it gets 106 where its own share would be 104.
  const std::vector<double> fractions = {0.08, 0.44, 0.13, 0.16, 0.19};
  const std::string long_name = "Chicken Tikka Pizza Large Size With Extra Cheese And Olives";
  const int bottom = layout.draw_table(
      100, {"Sn", "Name", "Qty", "Price", "Amt"},
      {{"1", long_name, "2", "1,250", "2,500"}, {"2", "Tea", "1", "50", "50"}}, fractions);
  const std::vector<CanvasOp> fills = of_kind(canvas, CanvasOp::fill);
  ASSERT_EQ(fills.size(), 1u);  // the heading band only
  EXPECT_TRUE(fills[0].black);
  EXPECT_EQ(fills[0].x1, 14);
  EXPECT_EQ(fills[0].x2, 562);
  EXPECT_EQ(fills[0].y1, 100);
  const int band_bottom = 100 + line_h + 8;
  EXPECT_EQ(fills[0].y2, band_bottom);
  ASSERT_NE(text_op(canvas, "Sn"), nullptr);
  EXPECT_TRUE(text_op(canvas, "Sn")->white);
  EXPECT_EQ(text_op(canvas, "Sn")->y1, 103);

  // The long name wraps inside its cell (column 2 is 241 px wide less 12 of padding).
  std::vector<CanvasOp> name_lines;
  for (const CanvasOp& op : of_kind(canvas, CanvasOp::text)) {
    // A name line is recognised by its x, the left margin plus the first column plus 6 of padding.
    // The y test leaves out the heading, and the content test leaves out the second row.
    if (op.x1 == 14 + 43 + 6 && op.y1 > band_bottom && op.content != "Tea") {
      name_lines.push_back(op);
    }
  }
  // The exact number of lines depends on the font, so only a minimum is required and the heights
  // below use the number found.
  ASSERT_GE(name_lines.size(), 3u);
  const int rows = static_cast<int>(name_lines.size());
  for (int i = 0; i < rows; ++i) {
    EXPECT_EQ(name_lines[i].y1, band_bottom + 3 + i * line_h);
    EXPECT_LE(name_lines[i].x2 - name_lines[i].x1, 241 - 12);
  }
  const int row1_height = line_h * rows + 6;
  const CanvasOp* amount = text_op(canvas, "2,500");
  ASSERT_NE(amount, nullptr);
  // With three name lines of 30 dots the row would be 96 high, and the one-line amount would start
  // (96 - 30) / 2 = 33 dots below the band.
  EXPECT_EQ(amount->y1, band_bottom + (row1_height - line_h) / 2);
  EXPECT_EQ(amount->x2, 562 - 6);  // right-aligned with padding in the last column
  const int row2_bottom = band_bottom + row1_height + line_h + 6;
  EXPECT_EQ(bottom, row2_bottom + 10);

  // Vertical lines at the inner boundaries 14+43, +241, +71, +87, from top to bottom.
  std::vector<int> verticals;
  for (const CanvasOp& op : of_kind(canvas, CanvasOp::line)) {
    // The outer sides of the box at 14 and 562 are left out, so only the column boundaries remain.
    if (op.x1 == op.x2 && op.y1 == 100 && op.y2 == row2_bottom && op.x1 != 14 && op.x1 != 562) {
      verticals.push_back(op.x1);
    }
  }
  EXPECT_EQ(verticals, (std::vector<int>{57, 298, 369, 456}));
}

TEST_F(LayoutTest, EmptyTableDrawsNothing) {
  // The y passed in comes back unchanged, so whatever is drawn next closes up without a gap. The
  // empty recording also shows that start() draws nothing.
  EXPECT_EQ(layout.draw_table(50, {"Sn"}, {}, {1.0}), 50);
  EXPECT_TRUE(canvas.ops().empty());
}

TEST_F(LayoutTest, OnlyGrandTotalRowIsFilledEvenWithRowsAfterIt) {
  const int bottom = layout.draw_totals(200, {{"Invoice Total", "1,200.00"},
                                              {"Previous", "500.00"},
                                              {"GRAND TOTAL", "1,700.00"},
                                              {"Paid", "1,700.00"}});
  // The grand row has its own font and 12 dots of extra height where the other rows have 8, so the
  // two heights are worked out separately.
  const int grand_h = canvas.measure("Xg", ReceiptFont::grand).height + 12;
  const int row_h = line_h + 8;
  const std::vector<CanvasOp> fills = of_kind(canvas, CanvasOp::fill);
  ASSERT_EQ(fills.size(), 1u);
  // Two ordinary rows come before it: with a line height of 30 they take 38 each, and the fill
  // starts at 276.
  EXPECT_EQ(fills[0].y1, 200 + 2 * row_h);
  EXPECT_EQ(fills[0].y2, 200 + 2 * row_h + grand_h);
  EXPECT_TRUE(text_op(canvas, "GRAND TOTAL")->white);
  EXPECT_EQ(text_op(canvas, "GRAND TOTAL")->font, ReceiptFont::grand);
  EXPECT_FALSE(text_op(canvas, "Paid")->white);
  EXPECT_EQ(text_op(canvas, "1,200.00")->x2, 562 - 8);
  EXPECT_EQ(text_op(canvas, "Previous")->x1, 14 + 8);
  EXPECT_EQ(bottom, 200 + 3 * row_h + grand_h + 10);
  // Box (4 sides) plus three separators between four rows.
  EXPECT_EQ(of_kind(canvas, CanvasOp::line).size(), 4u + 3u);
}

TEST_F(LayoutTest, WrapBreaksWordsWiderThanTheLine) {
  const std::string word(60, 'W');
  const std::vector<std::string> lines = layout._wrap(word + " ab cd", 200, ReceiptFont::shop);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_LE(canvas.measure(l, ReceiptFont::shop).width, 200) << l;
    joined += l;
  }
  // The pieces are joined with nothing between them, so a letter lost or added where the word was
  // cut would show here.
  EXPECT_EQ(joined.substr(0, 60), word);
  EXPECT_EQ(lines.back().substr(lines.back().size() - 5), "ab cd");
  // Blank text gives one empty line, not an empty list.
  EXPECT_EQ(layout._wrap("   ", 200, ReceiptFont::shop), std::vector<std::string>{""});
}

TEST_F(LayoutTest, SplitRowMovesTheRightTextDownWhenBothDoNotFit) {
  int y = layout.split_row("Invoice #12", "08/09/2026 16:08", 40, ReceiptFont::bold);
  EXPECT_EQ(text_op(canvas, "Invoice #12")->y1, text_op(canvas, "08/09/2026 16:08")->y1);
  EXPECT_EQ(text_op(canvas, "08/09/2026 16:08")->x2, 562);
  EXPECT_GT(y, 40);

  const std::string left = "Invoice #OFF-COUNTER-NORTH-250904-123";
  y = layout.split_row(left, "08/09/2026 16:08", 100, ReceiptFont::bold);
  // The first call already drew the same date text, and text_op would find that one, so the new
  // date is taken as the last operation.
  const CanvasOp* date = &canvas.ops().back();
  EXPECT_EQ(text_op(canvas, left)->y1, 100);
  EXPECT_EQ(date->y1, 100 + canvas.measure(left, ReceiptFont::bold).height + 3);
  EXPECT_EQ(date->x2, 562);
  EXPECT_EQ(y, date->y2 + 3);
}

TEST_F(LayoutTest, LogoIsScaledDownWithinLimitsNeverUp) {
  QTemporaryDir dir;
  const std::string big = dir.filePath("big.png").toStdString();
  QImage wide(2000, 500, QImage::Format_RGB32);
  wide.fill(Qt::black);
  ASSERT_TRUE(wide.save(QString::fromStdString(big)));
  const std::string small = dir.filePath("small.png").toStdString();
  QImage tiny(120, 40, QImage::Format_ARGB32);
  tiny.fill(Qt::transparent);
  for (int x = 10; x < 110; ++x) tiny.setPixelColor(x, 20, Qt::black);  // ink: 100 x 1
  ASSERT_TRUE(tiny.save(QString::fromStdString(small)));

  // The width limit is 0.58 of 548, cut to 317, and the height follows as 500 * 317 / 2000 = 79.
  // The returned y adds a gap of 3.
  EXPECT_EQ(layout.draw_logo(big, 30), 30 + 79 + 3);
  EXPECT_EQ(layout.draw_logo(small, 0), 0 + 1 + 3);  // trimmed to its ink, not enlarged
  // A missing file and an empty path both leave y where it was, so no blank space is kept for a
  // logo.
  EXPECT_EQ(layout.draw_logo(dir.filePath("none.png").toStdString(), 7), 7);
  EXPECT_EQ(layout.draw_logo("", 7), 7);
  const std::vector<CanvasOp> images = of_kind(canvas, CanvasOp::image);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].x2 - images[0].x1, 317);
  EXPECT_EQ(images[0].y2 - images[0].y1, 79);
  EXPECT_EQ(images[0].x1, 14 + (548 - 317) / 2);
  EXPECT_EQ(images[1].x2 - images[1].x1, 100);
}

}  // namespace
}  // namespace kova

namespace kova {
namespace {

TEST(NarrowLayout, TotalsTooWideForThePaperStackLabelOverValue) {
  RecordingCanvas canvas(384, 203);
  ReceiptLayout layout(canvas);
  layout.start();
  const int bottom =
      layout.draw_totals(0, {{"Sub Total", "3,310.50"}, {"GRAND TOTAL", "3,300.00"}});
  const CanvasOp* label = nullptr;
  const CanvasOp* value = nullptr;
  for (const CanvasOp& op : canvas.ops()) {
    if (op.kind == CanvasOp::text && op.content == "GRAND TOTAL") label = &op;
    if (op.kind == CanvasOp::text && op.content == "3,300.00") value = &op;
  }
  ASSERT_TRUE(label && value);
  EXPECT_GE(value->y1, label->y2 - 2);  // below, not on top of, the label
  // The right margin on this paper is at 384 - 14 = 370, and the value keeps its 8 dots of padding
  // even when stacked.
  EXPECT_EQ(value->x2, 370 - 8);
  const int grand_h = canvas.measure("Xg", ReceiptFont::grand).height;
  const int normal_h = canvas.measure("Xg", ReceiptFont::normal).height;
  // Sub Total still fits on one line and takes the normal height plus 8. The grand row holds two
  // lines but its 12 dots of padding only once, and the last 10 are the gap below the box.
  EXPECT_EQ(bottom, normal_h + 8 + 2 * grand_h + 12 + 10);
}

}  // namespace
}  // namespace kova
