// Whole receipts against reviewed golden files: the bytes (.bin) and their decoded text
// (.txt, what the paper shows). Set KOVA_UPDATE_GOLDEN=1 to rewrite both after a reviewed
// change to the layout.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "core/clock.h"
#include "escpos_decoder.h"
#include "printing/escpos_commands.h"
#include "printing/receipt_builder.h"
#include "printing/receipt_data.h"

namespace kova {
namespace {

// The build supplies the fixture folder. File names are appended directly, so the closing slash is
// needed.
const std::string DIR = std::string(KOVA_FIXTURES_DIR) + "/receipts/";

// Binary mode keeps every receipt byte as stored. A file that can't be opened reads as an empty
// string, so an absent golden file shows up as a mismatch in the comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Json read_json(const std::string& name) { return Json::parse(read_file(DIR + name)); }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A logo with transparent margins around dark artwork, made pixel by pixel.
std::string make_logo(const QString& dir) {
  // Drawing covers x 20 to 299 and y 30 to 129, which leaves clear margins of 20 dots at the sides
  // and 30 above and below.
  QImage img(320, 160, QImage::Format_ARGB32);
  img.fill(qRgba(0, 0, 0, 0));
  for (int y = 30; y < 130; ++y) {
    for (int x = 20; x < 300; ++x) {
      // The modulo keeps the grey within 0 to 255 and makes the gradient wrap: at x 299, y 129 it
      // is (254 + 129) % 256 = 127.
      const int shade = (x * 255 / 300 + y) % 256;
      // Dividing the horizontal part by 4 stretches the shape into a filled ellipse about 80 dots
      // to each side of the centre and 40 up and down. It is opaque, while the grey around it is
      // partly transparent, so both kinds of alpha reach the receipt.
      const bool ring = ((x - 160) * (x - 160)) / 4 + (y - 80) * (y - 80) < 1600;
      img.setPixel(x, y, ring ? qRgba(20, 20, 120, 255) : qRgba(shade, shade, shade, 200));
    }
  }
  const QString path = dir + "/logo.png";
  img.save(path);
  return path.toStdString();
}

// One receipt to build. The name is both the base name of the golden files and the test's name, so
// it must be unique and hold only letters, digits and underscores. The width is in characters, 48
// for 80 mm paper and 32 for 58 mm.
struct GoldenCase {
  const char* name;
  const char* payload;
  Json settings;
  bool with_shop;
  int width;
  bool logo;
};

// Receipts can print the current time, so the clock is fixed; otherwise the bytes would differ
// from the golden files on each run.
class ReceiptGoldenTest : public ::testing::TestWithParam<GoldenCase> {
 protected:
  ManualClock clock{QDateTime(QDate(2026, 9, 10), QTime(14, 7, 30))};
  ScopedClock scoped{clock};
};

TEST_P(ReceiptGoldenTest, MatchesReviewedReceipt) {
  const GoldenCase& c = GetParam();
  // The folder and the logo in it are deleted when tmp goes out of scope, so it has to outlive the
  // build_receipt call.
  QTemporaryDir tmp;
  const std::string logo = c.logo ? make_logo(tmp.path()) : std::string();
  const Json shop = c.with_shop ? read_json("shop.json") : Json();
  const std::string bytes = build_receipt(read_json(c.payload), Json{{"username", "till-op"}},
                                          c.settings, c.width, logo, shop);
  const std::string text = test::join_lines(test::decode_escpos(bytes));
  const std::string base = DIR + c.name;
  // Updating happens before the comparison, so such a run compares the files with what it has just
  // written and proves nothing about the layout.
  if (qEnvironmentVariableIsSet("KOVA_UPDATE_GOLDEN")) {
    write_file(base + ".bin", bytes);
    write_file(base + ".txt", text);
  }
  EXPECT_EQ(text, read_file(base + ".txt"));
  // Comparing inside EXPECT_TRUE keeps raw printer bytes out of the failure message; the text
  // comparison above shows the readable difference.
  EXPECT_TRUE(bytes == read_file(base + ".bin")) << "bytes differ from " << base << ".bin";
}

// A reprint is the original with its mark, and nothing else changed.
TEST(ReceiptReprint, DiffersFromTheOriginalOnlyByTheMark) {
  ManualClock clock{QDateTime(QDate(2026, 9, 10), QTime(14, 7, 30))};
  ScopedClock scoped{clock};
  const Json sale = read_json("split_credit.json");
  const std::vector<Account> banks = {{1, "Cash in Hand"}};
  const std::string original = build_receipt(receipt_copy(sale, banks, false), nullptr, nullptr, 48,
                                             "", read_json("shop.json"));
  std::string reprint = build_receipt(receipt_copy(sale, banks, true), nullptr, nullptr, 48, "",
                                      read_json("shop.json"));
  ASSERT_NE(original, reprint);
  // The mark is searched for with its centring and bold commands, so removing it also removes the
  // switches back to normal and leaves no stray bytes.
  const std::string mark =
      escpos::ALIGN_CENTER + escpos::BOLD_ON + "REPRINT\n" + escpos::BOLD_OFF + escpos::ALIGN_LEFT;
  const auto at = reprint.find(mark);
  // erase would throw on npos, so a missing mark has to stop the test here.
  ASSERT_NE(at, std::string::npos);
  reprint.erase(at, mark.size());
  EXPECT_TRUE(reprint == original);
}

// The flag is given as text here, while the mrp_58mm case uses a boolean, so both forms pass
// through a whole receipt.
const Json SHOW_MRP = {{"show_mrp_on_invoice", "True"}};

// Several cases share a payload and differ only in width, settings or logo. The lambda at the end
// names each test after its case, so a failure points straight to its golden files.
INSTANTIATE_TEST_SUITE_P(
    Receipts, ReceiptGoldenTest,
    ::testing::Values(
        GoldenCase{"cash_80mm", "sale_cash.json", nullptr, true, 48, false},
        GoldenCase{"cash_58mm", "sale_cash.json", nullptr, true, 32, false},
        GoldenCase{"mrp_80mm", "sale_mrp.json", SHOW_MRP, true, 48, false},
        GoldenCase{"mrp_58mm",
                   "sale_mrp.json",
                   {{"show_mrp_on_invoice", true}, {"show_time", "no"}},
                   true,
                   32,
                   false},
        GoldenCase{
            "credit_previous_80mm",
            "credit_previous.json",
            {{"business_name", "KOVA TEST PRINT"}, {"business_address", "This is a test receipt"}},
            false,
            48,
            false},
        GoldenCase{"offline_slip_58mm", "offline_slip.json", nullptr, true, 32, false},
        GoldenCase{"long_names_58mm", "long_names.json", SHOW_MRP, true, 32, false},
        GoldenCase{"logo_80mm", "sale_cash.json", nullptr, true, 48, true},
        // Seven-digit prices: numbers widen their columns or move under the name, never cut.
        GoldenCase{"large_80mm", "sale_large.json", nullptr, true, 48, false},
        GoldenCase{"large_58mm", "sale_large.json", nullptr, true, 32, false},
        GoldenCase{"large_mrp_80mm", "sale_large.json", SHOW_MRP, true, 48, false},
        GoldenCase{"large_mrp_58mm", "sale_large.json", SHOW_MRP, true, 32, false},
        // Credit paid in part by two accounts; 14 units on 7 lines.
        GoldenCase{"split_credit_80mm", "split_credit.json", nullptr, true, 48, false}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kova
