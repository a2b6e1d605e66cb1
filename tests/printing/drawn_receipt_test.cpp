// The drawn receipt end to end: what the layout draws for representative sales (read from
// a recording canvas), the rendered image, and printer errors. Set KOVA_DRAWN_PNG_DIR to
// keep the rendered pictures for a look.
#include "printing/drawn_receipt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "printing/page_printer.h"
#include "printing/receipt_data.h"
#include "printing/receipt_png.h"
#include "printing/recording_canvas.h"
#include "printing/thermal_print_error.h"

namespace kova {
namespace {

// A fixture that cannot be opened comes back as an empty object, so a missing file shows up later
// as texts that were not drawn, while malformed JSON throws here.
Json fixture(const std::string& name) {
  QFile f(QString(KOVA_FIXTURES_DIR) + "/receipts/" + QString::fromStdString(name));
  if (!f.open(QIODevice::ReadOnly)) return Json::object();
  return Json::parse(f.readAll().toStdString());
}

const Json SESSION = {{"username", "cashier1"}};
// One flag is the string "True" and the other a real boolean, so the tests that use these settings
// also cover a flag stored as text.
const Json MRP_ON = {{"show_mrp_on_invoice", "True"}, {"show_time_on_invoice", true}};

// One drawing and the lookups on it. Both lookups hand out pointers into the canvas's own list of
// operations, so they are usable only while this object lives and nothing more is drawn on it.
struct Drawn {
  RecordingCanvas canvas{576, 203};
  int end = 0;
  // Keeps the drawing order. The tests rely on that: when there is an item table, fills()[0] is
  // its heading band.
  std::vector<const CanvasOp*> fills() const {
    std::vector<const CanvasOp*> out;
    for (const CanvasOp& op : canvas.ops()) {
      if (op.kind == CanvasOp::fill) out.push_back(&op);
    }
    return out;
  }
  // Returns the first operation whose whole text matches, leading spaces included, or null. A test
  // that goes on to read the result's position or colour needs an ASSERT_NE first, or a missing
  // text would crash the run instead of failing it.
  const CanvasOp* text(const std::string& content) const {
    for (const CanvasOp& op : canvas.ops()) {
      if (op.kind == CanvasOp::text && op.content == content) return &op;
    }
    return nullptr;
  }
};

// The logo path names a file that does not exist, so these drawings hold no picture. The default
// shop is read from its fixture again on each call that leaves it out.
Drawn draw(const Json& payload, const Json& settings = Json::object(),
           const Json& shop = fixture("shop.json")) {
  Drawn d;
  d.end = render_receipt(d.canvas, payload, SESSION, settings, shop,
                         std::string("/nonexistent/logo.png"));
  return d;
}

// Does nothing unless the variable is set. The result of the save is ignored, so a folder that
// cannot be written never fails a test.
void keep_png(const QImage& image, const std::string& name) {
  const QByteArray dir = qgetenv("KOVA_DRAWN_PNG_DIR");
  if (!dir.isEmpty()) image.save(QDir(QString(dir)).filePath(QString::fromStdString(name)));
}

TEST(DrawnReceipt, CreditWithPreviousBalanceFillsOnlyBandAndGrandRow) {
  const Drawn d = draw(fixture("credit_previous.json"));
  ASSERT_NE(d.text("Invoice Total"), nullptr);
  EXPECT_NE(d.text("1,200.00"), nullptr);
  EXPECT_NE(d.text("500.00"), nullptr);
  // 1,200.00 for this invoice plus 500.00 owed before gives 1,700.00. That sum is white because it
  // sits on the black grand row, while the Invoice Total label is on plain paper.
  ASSERT_NE(d.text("1,700.00"), nullptr);
  EXPECT_TRUE(d.text("1,700.00")->white);
  EXPECT_FALSE(d.text("Invoice Total")->white);
  const auto fills = d.fills();
  ASSERT_EQ(fills.size(), 2u);  // heading band, GRAND TOTAL row
  // y grows downwards: the first fill ends above the first product, and the second encloses the
  // GRAND TOTAL text from top to bottom. Together with the count this rules out a fill behind any
  // other row.
  EXPECT_LT(fills[0]->y2, d.text("Cooking Oil 5L")->y1);
  EXPECT_LE(fills[1]->y1, d.text("GRAND TOTAL")->y1);
  EXPECT_GE(fills[1]->y2, d.text("GRAND TOTAL")->y2);
  // Header: shop name upper-cased and centred, contacts joined, invoice line and labels.
  const CanvasOp* name = d.text("KOVA MART");
  ASSERT_NE(name, nullptr);
  // The drawing area runs from 14 to 562 on the 576-dot page, so the gaps on both sides must
  // match. One dot of difference is allowed because an odd remainder cannot be halved: 247 spare
  // dots split into 123 and 124.
  EXPECT_NEAR(name->x1 - 14, 562 - name->x2, 1);
  EXPECT_NE(d.text("042-111-222 / 0300-1234567"), nullptr);
  EXPECT_NE(d.text("Invoice #SI-00918"), nullptr);
  EXPECT_NE(d.text("08/09/2026 18:30"), nullptr);
  ASSERT_NE(d.text("Customer:"), nullptr);
  ASSERT_NE(d.text("Cashier:"), nullptr);
  // The values start in one shared column although their labels differ in length, and a value
  // stands on the same line as its label.
  EXPECT_EQ(d.text("Hamid Traders")->x1, d.text("Bilal")->x1);
  EXPECT_EQ(d.text("Hamid Traders")->y1, d.text("Customer:")->y1);
  // Footer lines of the shop through the note lines, after a dashed rule.
  ASSERT_NE(d.text("No returns after 7 days"), nullptr);
  EXPECT_EQ(d.text("No returns after 7 days")->x1, 18);
}

TEST(DrawnReceipt, NoItemsMeansNoTableButASummaryOfZero) {
  Json payload = fixture("credit_previous.json");
  // The rest of the credit fixture stays as it is. Without products the heading band goes, which
  // leaves one fill instead of two, and the cash sale gets no separate Invoice Total row.
  payload["products"] = Json::array();
  payload["saletype"] = "cash";
  const Drawn d = draw(payload);
  EXPECT_EQ(d.text("Sn"), nullptr);
  ASSERT_EQ(d.fills().size(), 1u);  // only GRAND TOTAL
  EXPECT_NE(d.text("Items: 0   |   Total Qty: 0"), nullptr);
  EXPECT_EQ(d.text("Invoice Total"), nullptr);
}

// The drawn receipt says what the character receipt says: each tender, the balance still
// owed, and the reprint mark.
TEST(DrawnReceipt, SplitTendersBalanceAndReprintMark) {
  const Drawn original = draw(fixture("split_credit.json"), Json::object());
  // Tender names are indented by two spaces, and the lookup compares whole texts, so the spaces
  // belong to the expected strings.
  for (const char* text : {"  Cash in Hand", "20,000.00", "  Meezan Bank", "10,000.00", "Balance",
                           "9,531.00", "Items: 7   |   Total Qty: 14"})
    EXPECT_NE(original.text(text), nullptr) << text;
  EXPECT_EQ(original.text("REPRINT"), nullptr);
  // The same sale goes through receipt_copy as a reprint. The check on the original just above
  // shows that the mark comes from the copy and not from the sale data.
  const Drawn reprint = draw(receipt_copy(fixture("split_credit.json"), {}, true), Json::object());
  EXPECT_NE(reprint.text("REPRINT"), nullptr);
}

TEST(DrawnReceipt, MrpColumnSavingsAndChange) {
  const Drawn d = draw(fixture("sale_mrp.json"), MRP_ON);
  for (const char* heading : {"Sn", "Name", "Qty", "Price", "MRP", "Amt"}) {
    ASSERT_NE(d.text(heading), nullptr) << heading;
    EXPECT_TRUE(d.text(heading)->white);
  }
  EXPECT_NE(d.text("2.5"), nullptr);
  EXPECT_NE(d.text("-"), nullptr);  // Soap has no MRP
  // Items counts the product lines, while Total Qty adds up the quantities and keeps fractions,
  // such as the 2.5 above.
  EXPECT_NE(d.text("Items: 3   |   Total Qty: 6.5"), nullptr);
  EXPECT_NE(d.text("Tax"), nullptr);
  EXPECT_NE(d.text("5%"), nullptr);
  EXPECT_NE(d.text("Change"), nullptr);
  EXPECT_NE(d.text("52.75"), nullptr);
  ASSERT_NE(d.text("You Saved 70"), nullptr);
  EXPECT_EQ(d.text("You Saved 70")->font, ReceiptFont::grand);
  EXPECT_NE(d.text("Area: Gulberg   SP: Usman"), nullptr);

  // The figures are unchanged, so only the sale type can take the savings line away. The last
  // check drops the settings instead: MRP data in the sale does not bring up the column by itself.
  Json returned = fixture("sale_mrp.json");
  returned["saletype"] = "cash_return";
  EXPECT_EQ(draw(returned, MRP_ON).text("You Saved 70"), nullptr);
  EXPECT_EQ(draw(fixture("sale_mrp.json")).text("MRP"), nullptr);
}

TEST(DrawnReceipt, ImageIsAsTallAsTheDrawingAndShowsTheBands) {
  QTemporaryDir dir;
  const std::string logo = dir.filePath("logo.png").toStdString();
  QImage picture(400, 200, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  // The dark block covers x 20 to 379 and y 50 to 149, which is 360 x 100 inside transparent
  // margins that the layout has to trim.
  for (int y = 50; y < 150; ++y) {
    for (int x = 20; x < 380; ++x) picture.setPixelColor(x, y, QColor(30, 30, 120));
  }
  ASSERT_TRUE(picture.save(QString::fromStdString(logo)));

  Json payload = fixture("long_names.json");
  // The remark holds an empty line and a padded one; the padded line must come out as a text of
  // its own without the spaces around it.
  payload["payment_remarks"] = "Paid by card\n\n  ref 7781  ";
  const QImage image = render_receipt_image(payload, SESSION, MRP_ON, fixture("shop.json"), logo);
  keep_png(image, "drawn_long_names.png");
  ASSERT_EQ(image.width(), 576);
  // The same inputs are laid out again on a recorder, because the image has no list of operations.
  // Its coordinates tell where to probe the pixels, so both calls must keep identical arguments.
  Drawn d;
  d.end = render_receipt(d.canvas, payload, SESSION, MRP_ON, fixture("shop.json"), logo);
  // Whichever is lower counts, the returned end or the lowest thing drawn, plus 10 dots of white,
  // so nothing is cut off at the bottom.
  EXPECT_EQ(image.height(), std::max(d.end, d.canvas.bottom()) + 10);
  // The logo (trimmed 360 x 100, scaled to the 0.58 width limit) sits centred on top.
  const CanvasOp& first = d.canvas.ops().front();
  ASSERT_EQ(first.kind, CanvasOp::image);
  // The drawing area is 562 - 14 = 548 dots wide, and 0.58 of that is 317.84, cut to 317.
  EXPECT_EQ(first.x2 - first.x1, 317);
  EXPECT_EQ(first.y1, 10);
  EXPECT_EQ(image.pixelColor(288, 40).lightness() < 128, true);
  // The heading band is black from margin to margin; white heading text on it.
  const auto fills = d.fills();
  ASSERT_FALSE(fills.empty());
  // One dot below the upper edge is inside the band. Columns 15 and 561 lie just within the
  // margins at 14 and 562, and column 5 lies outside them, so it must stay white.
  const int band_y = fills[0]->y1 + 1;
  EXPECT_EQ(image.pixelColor(15, band_y), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(561, band_y), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(5, band_y), QColor(Qt::white));
  EXPECT_NE(d.text("ref 7781"), nullptr);

  // These two pictures are only for looking at; nothing is asserted, though an exception while
  // rendering would still fail the test.
  keep_png(render_receipt_image(fixture("credit_previous.json"), SESSION, Json::object(),
                                fixture("shop.json"), std::string("")),
           "drawn_credit_previous.png");
  keep_png(render_receipt_image(fixture("sale_mrp.json"), SESSION, MRP_ON, fixture("shop.json"),
                                std::string("")),
           "drawn_mrp.png");
}

TEST(DrawnReceipt, PngFileForTheNarrowPaper) {
  QTemporaryDir dir;
  const std::string file = dir.filePath("r.png").toStdString();
  render_receipt_png(file, fixture("sale_cash.json"), SESSION, Json::object(), fixture("shop.json"),
                     std::string(""), 32);
  const QImage image(QString::fromStdString(file));
  // 32 characters at 12 dots each make 384, just as 48 make the 576 of the wide paper.
  EXPECT_EQ(image.width(), 384);
  EXPECT_GT(image.height(), 300);
  keep_png(image, "drawn_58mm.png");
  try {
    // The parent folder does not exist, so the file cannot be written. Only the start of the
    // message is compared, since the rest depends on the temporary path.
    render_receipt_png(dir.filePath("missing/r.png").toStdString(), fixture("sale_cash.json"),
                       SESSION, Json::object(), Json::object(), std::string(""));
    FAIL() << "expected ThermalPrintError";
  } catch (const ThermalPrintError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Could not write ", 0), 0u) << e.what();
  }
}

// Stands in for the system's printers: lays the page out on a recorder of its own width.
class RecordingPages : public PagePrinter {
 public:
  // What default_printer() reports; empty stands for a system with no default set.
  std::string fallback;
  std::string failure;
  std::string printer, document;
  RecordingCanvas page{384, 203};
  std::string default_printer() override { return fallback; }
  void print_page(const std::string& name, const std::string& document_name,
                  const std::function<int(ReceiptCanvas&)>& draw) override {
    // Throws before anything is recorded, so printer and document keep the values of the last
    // successful job.
    if (!failure.empty()) throw std::runtime_error(failure);
    printer = name;
    document = document_name;
    draw(page);
  }
};

// Returns the message of the print error, or an empty string when printing succeeded. Only
// ThermalPrintError is caught, so a plain runtime_error from the page printer that was not
// converted on the way would fail the test.
std::string print_error(const std::optional<std::string>& printer) {
  try {
    print_receipt_gdi(fixture("sale_cash.json"), SESSION, Json::object(), Json::object(), printer,
                      std::string(""));
  } catch (const ThermalPrintError& e) {
    return e.what();
  }
  return "";
}

TEST(DrawnReceipt, PrintsThroughTheInstalledPagePrinterOnly) {
  // The page printer is shared by the whole process, so the test clears it first to get the
  // not-installed message and clears it again at the end for the tests that follow.
  install_page_printer(nullptr);
  EXPECT_EQ(
      print_error(std::string("Receipts")),
      "Drawn receipts cannot be printed here: printer driver printing support is not installed.");

  auto pages = std::make_shared<RecordingPages>();
  install_page_printer(pages);
  EXPECT_EQ(print_error(std::nullopt), "No printer name given and no default printer set.");
  pages->fallback = "Front Desk";
  // A name of nothing but spaces counts as no name and falls back to the default printer, which
  // has been set by now.
  EXPECT_EQ(print_error(std::string("  ")), "");
  EXPECT_EQ(pages->printer, "Front Desk");
  EXPECT_EQ(pages->document, "Invoice #INV-1057");
  bool drawn_total = false;
  for (const CanvasOp& op : pages->page.ops())
    drawn_total = drawn_total || op.content == "GRAND TOTAL";
  EXPECT_TRUE(drawn_total);

  pages->failure = "Printer 'Gone' was not found.";
  EXPECT_EQ(print_error(std::string("Gone")), "GDI print failed: Printer 'Gone' was not found.");
  install_page_printer(nullptr);
}

}  // namespace
}  // namespace kova
