// kova-receipt run as support staff run it: its bytes are the reviewed golden receipts, its
// slips are the restaurant screen's slips and its picture is the drawn receipt.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "printing/drawn_receipt.h"
#include "printing/restaurant_slips.h"

namespace kova {
namespace {

// The trailing slash matters: the tests append bare file names to this path.
const QString FIXTURES = QString(KOVA_FIXTURES_DIR) + "/receipts/";

// Returns an empty array when the file cannot be opened, so a missing golden file shows up as a
// byte mismatch and not as an open error.
QByteArray read_bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A missing fixture reads as empty text, which is not valid JSON, so the parse throws and the test
// fails there.
Json fixture(const QString& name) { return Json::parse(read_bytes(FIXTURES + name).toStdString()); }

// Opening for writing truncates, so a name can be reused for each case. The QFile closes on
// return, which flushes the text before the tool is started with the path.
QString write_json(const QTemporaryDir& dir, const QString& name, const Json& value) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::fromStdString(value.dump()));
  return path;
}

// The tool's standard output; the test fails when it does not end with exit code 0.
QByteArray run_tool(const QStringList& args) {
  QProcess tool;
  // A sanitizer build checks the tool for leaks too, with the tests' list of what the
  // libraries keep for the life of the process.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Replaces any LSAN_OPTIONS already set; the rest of the caller's environment is passed on
  // unchanged.
  env.insert("LSAN_OPTIONS",
             "suppressions=" + QStringLiteral(KOVA_SOURCE_DIR) + "/tests/lsan.supp");
  tool.setProcessEnvironment(env);
  tool.start(QStringLiteral(KOVA_RECEIPT_TOOL), args);
  // Also false when the tool could not be started at all. The exit code below means something only
  // once the process has ended.
  EXPECT_TRUE(tool.waitForFinished(30000)) << args.join(' ').toStdString();
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  // Standard error stays a separate channel, so diagnostics reach the failure message above but
  // never mix with the receipt bytes.
  return tool.readAllStandardOutput();
}

// `golden` is a name without its ".bin" ending, while `payload` is a full file name. `width` stays
// text because it goes straight onto the command line.
struct ToolCase {
  const char* golden;
  const char* payload;
  Json settings;
  const char* width;
};

TEST(ReceiptTool, WritesTheReviewedReceiptBytes) {
  QTemporaryDir dir;
  const QString session = write_json(dir, "session.json", {{"username", "till-op"}});
  const Json show_mrp = {{"show_mrp_on_invoice", "True"}};
  // The cash sale runs at both widths, so a tool that ignored --width would fail one of the first
  // two rows.
  const ToolCase cases[] = {
      {"cash_80mm", "sale_cash.json", Json::object(), "48"},
      {"cash_58mm", "sale_cash.json", Json::object(), "32"},
      {"mrp_80mm", "sale_mrp.json", show_mrp, "48"},
      {"offline_slip_58mm", "offline_slip.json", Json::object(), "32"},
      {"split_credit_80mm", "split_credit.json", Json::object(), "48"},
  };
  for (const ToolCase& c : cases) {
    // Each case overwrites the same settings file, so it has to be written before the tool runs
    // for that case.
    const QString settings = write_json(dir, "settings.json", c.settings);
    const QByteArray bytes =
        run_tool({"--session", session, "--settings", settings, "--shop", FIXTURES + "shop.json",
                  "--width", c.width, "--logo", "none", FIXTURES + c.payload});
    EXPECT_TRUE(bytes == read_bytes(FIXTURES + c.golden + ".bin"))
        << c.golden << ": the tool's bytes differ from the golden receipt";
  }
}

// Every line but the one stamped with the time of printing, which the tool takes from the
// clock.
std::string without_stamp(const std::string& bytes) {
  // Keeps each line's newline, so "Time: 10:05\nTotal\n" becomes "Total\n". A stamped line is
  // dropped whole, so nothing else on it is compared.
  std::string out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // A last line without a newline runs to the final byte: for "ab" end is 1, both bytes are
    // copied and start becomes 2, which ends the loop.
    if (end == std::string::npos) end = bytes.size() - 1;
    const std::string line = bytes.substr(start, end - start + 1);
    // rfind from position 0 matches only a prefix; "Time: " further along a line does not remove
    // it.
    if (line.rfind("Time: ", 0) != 0 && line.rfind("Date: ", 0) != 0) out += line;
    start = end + 1;
  }
  return out;
}

TEST(ReceiptTool, PrintsTheSlipsTheRestaurantScreenPrints) {
  QTemporaryDir dir;
  // Both sides get this same order, so the test compares rendering, not arithmetic. The tea has a
  // fractional quantity and a rate stored as text.
  const Json order = {
      {"order_no", 57},
      {"mode", "delivery"},
      {"table_name", "T-4"},
      {"remarks", "less spicy"},
      {"customer_name", "Ali"},
      {"items",
       {{{"name", "Biryani"}, {"qty", 2}, {"rate", 350}, {"discount", 50}, {"note", "extra raita"}},
        {{"name", "Tea"}, {"qty", 1.5}, {"rate", "90"}}}},
      {"totals", {{"sub_total", 835}, {"charges", 150}, {"tax_percent", 16}, {"net_total", 985}}},
      {"payment", {{"received_amount", 1000}, {"change_amount", 15}, {"bank_name", "Cash"}}}};
  const Json shop = {{"shop_name", "Karachi Grill"}, {"address", "Main Road"}};
  const QString order_file = write_json(dir, "order.json", order);
  const QString shop_file = write_json(dir, "shop.json", shop);
  const QDateTime now = QDateTime::currentDateTime();
  for (const char* width : {"48", "32"}) {
    // The builders take the paper size in millimetres where the tool takes columns: 48 goes with
    // 80 and 32 with 58.
    const int paper = std::string(width) == "48" ? 80 : 58;
    const Json totals = order["totals"];
    // "grill" must match the --category passed to the tool below.
    const std::string kot =
        slip_bytes(build_kot_text(57, order, order["items"], "grill", false, "", paper, now));
    const std::string prebill =
        slip_bytes(build_preprint_text(57, order, totals, shop, false, "", paper, now));
    const std::string final_bill = slip_bytes(
        build_final_receipt_text(57, order, totals, order["payment"], shop, false, "", paper, now));
    const std::pair<const char*, const std::string*> slips[] = {
        {"--kot", &kot}, {"--prebill", &prebill}, {"--final", &final_bill}};
    // --category is passed for all three slips although only the kitchen slip is built with one,
    // so it must not change the other two.
    for (const auto& [option, expected] : slips) {
      const QByteArray bytes = run_tool(
          {option, "--category", "grill", "--shop", shop_file, "--width", width, order_file});
      EXPECT_EQ(without_stamp(bytes.toStdString()), without_stamp(*expected))
          << option << " " << width;
    }
  }
}

TEST(ReceiptTool, DrawsTheReceiptTheTillDraws) {
  QTemporaryDir dir;
  const Json session = {{"username", "till-op"}};
  const QString png = dir.filePath("r.png");
  run_tool({"--session", write_json(dir, "session.json", session), "--shop", FIXTURES + "shop.json",
            "--logo", "none", "--width", "32", "--png", png, FIXTURES + "sale_cash.json"});
  const QImage drawn(png);
  ASSERT_FALSE(drawn.isNull());
  // The null and empty arguments stand opposite "--logo none", and 384 goes with the 32 columns
  // asked of the tool; change them together.
  const QImage expected = render_receipt_image(fixture("sale_cash.json"), session, nullptr,
                                               fixture("shop.json"), std::string(), 384);
  EXPECT_EQ(drawn.size(), expected.size());
  // Images in different pixel formats compare unequal, and a loaded PNG may not have the format it
  // was drawn in, so both are converted first.
  EXPECT_TRUE(drawn.convertToFormat(QImage::Format_RGB32) ==
              expected.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace kova
