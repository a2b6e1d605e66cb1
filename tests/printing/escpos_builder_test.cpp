// The character-grid receipt's rules: grid widths, text rules, code page, logo, barcode.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "escpos_decoder.h"
#include "printing/cp437.h"
#include "printing/logo_raster.h"
#include "printing/receipt_builder.h"
#include "printing/receipt_text.h"

namespace kova {
namespace {

// Column keys are appended to `keys`, each followed by a space, and not replaced, so a caller that
// reuses the string has to clear it first.
std::vector<int> widths(int width, bool mrp, std::string* keys = nullptr) {
  ReceiptBuilder b(width);
  b.set_show_mrp(mrp);
  std::vector<int> w;
  for (const auto& c : b.columns()) {
    w.push_back(c.width);
    if (keys) *keys += c.key + " ";
  }
  return w;
}

TEST(EscposGrid, ColumnWidthsFollowTheLineWidth) {
  std::string keys;
  // The column widths plus one border on each side of every column fill the line: 3+20+4+7+8 = 42,
  // and 6 borders make 48. With MRP it is 41 plus 7 borders.
  EXPECT_EQ(widths(48, false, &keys), (std::vector<int>{3, 20, 4, 7, 8}));
  EXPECT_EQ(keys, "sn name qty price amt ");
  EXPECT_EQ(widths(48, true), (std::vector<int>{3, 12, 4, 7, 7, 8}));
  EXPECT_EQ(widths(32, false), (std::vector<int>{2, 9, 3, 6, 6}));
  keys.clear();
  // Narrow paper with MRP gives up the serial number column: 7+3+5+5+6 = 26, plus 6 borders, is
  // 32. Two more characters of paper, as in the width 34 case, go to the name, 7 to 9.
  EXPECT_EQ(widths(32, true, &keys), (std::vector<int>{7, 3, 5, 5, 6}));
  EXPECT_EQ(keys, "name qty price mrp amt ");
  EXPECT_EQ(widths(34, true)[0], 9);   // still narrow
  // Beside the other columns of the narrow grid, 2+3+6+6 plus 6 borders, only 1 of 24 characters
  // would be left for the name, so the minimum decides.
  EXPECT_EQ(widths(24, false)[1], 6);  // the name never gets narrower than 6
}

TEST(EscposGrid, EveryGridLineIsTheFullWidth) {
  for (int width : {48, 32}) {
    for (bool mrp : {false, true}) {
      ReceiptBuilder b(width);
      b.set_show_mrp(mrp);
      b.items_header();
      b.item(1, ReceiptLine{"CHICKEN TIKKA PIZZA LARGE SIZE", "2", 1899.0, 3798.0, 0.0, 2}, false);
      // The last argument marks the final item, which gets no divider below it because the bottom
      // border follows directly.
      b.item(2, ReceiptLine{"x", "1", 1.0, 1.0, 2.0, 1}, true);
      b.items_footer();
      // finish(false, 0) adds neither a feed nor a cut, so the decoded lines hold nothing but the
      // grid.
      const auto lines = test::decode_escpos(b.finish(false, 0));
      ASSERT_FALSE(lines.empty());
      for (auto line : lines) {
        // The decoder can put these marks in front of a line. They take no room on the paper, so
        // they are removed before measuring, in this order, which also handles a line that carries
        // both.
        for (const char* mark : {"▌", "*"}) {
          if (line.rfind(mark, 0) == 0) line.erase(0, std::string(mark).size());
        }
        // Measured as a QString because a border character is one unit there but three bytes in
        // UTF-8. For the same reason the border checks below compare the first three bytes.
        EXPECT_EQ(QString::fromStdString(line).size(), width) << line;
      }
      // The last item runs straight into the bottom border.
      EXPECT_EQ(lines.back().substr(0, 3), "└");
      EXPECT_NE(lines[lines.size() - 2].substr(0, 3), "├");
    }
  }
}

TEST(EscposGrid, LongNameContinuesOnNameOnlyRows) {
  ReceiptBuilder b(48);
  b.items_header();
  b.item(1, ReceiptLine{"CHICKEN TIKKA PIZZA LARGE SIZE", "1", 1899.0, 1899.0, 0, 1}, true);
  b.items_footer();
  const auto lines = test::decode_escpos(b.finish(false, 0));
  // Top border, heading, divider, two rows for the one item, bottom border. The second row carries
  // on the name and leaves the other cells blank, so the amounts are printed once.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "*│ 1 │Chicken Tikka Pizza │ 1  │  1,899│   1,899│");
  EXPECT_EQ(lines[4], "*│   │Large Size          │    │       │        │");
}

TEST(EscposGrid, NoItemsGivesHeaderDividerThenBottomBorder) {
  const auto lines =
      test::decode_escpos(build_receipt(Json::object(), nullptr, nullptr, 48, std::string()));
  // Zero also means not found. That is unambiguous because the heading can never be the first
  // line: the top border comes before it.
  std::size_t heading = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Name") != std::string::npos) heading = i;
  }
  ASSERT_GT(heading, 0u);
  EXPECT_EQ(lines[heading + 1].substr(0, 3), "├");
  EXPECT_EQ(lines[heading + 2].substr(0, 3), "└");
}

// A line may break at a space or after a hyphen, so "Coca-" and "Cola" part at width 7. A word
// longer than the width is cut, and it first uses up the current line: "ab " leaves 5 of 8
// characters, which take "veryl". Spaces at the ends are dropped, those inside a line are kept,
// and empty text gives no lines at all.
TEST(EscposText, WordWrap) {
  struct Case {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"Chicken Tikka Pizza Large Size", 20, {"Chicken Tikka Pizza", "Large Size"}},
      {"Coca-Cola Zero Sugar", 7, {"Coca-", "Cola", "Zero", "Sugar"}},
      {"Abcdefghijklmnop", 5, {"Abcde", "fghij", "klmno", "p"}},
      {"ab verylongword", 8, {"ab veryl", "ongword"}},
      {"  spaced   out  ", 20, {"spaced   out"}},
      {"1.5-litre", 4, {"1.5-", "litr", "e"}},
      {"", 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << c.text;
}

TEST(EscposText, CaseAndCentring) {
  const std::pair<const char*, const char*> titles[] = {
      {"coca-cola 1.5ltr", "Coca-Cola 1.5ltr"},
      {"SUGAR 500g", "Sugar 500g"},
      {"MILK 1L", "Milk 1L"},
      {"rice 5kg x2", "Rice 5kg X2"},
      {"don't", "Don't"},
      {"'quoted' o'neil", "'Quoted' O'neil"},
      {"ÉCOLE élève", "École Élève"},
  };
  // Each part of a hyphenated word gets a capital, but a word that starts with a digit keeps its
  // letters as typed, so 500g and 1L both survive. An apostrophe inside a word starts no new one
  // (O'neil), while a leading quote is skipped to reach the first letter.
  for (const auto& [in, out] : titles) EXPECT_EQ(title_case(in), out) << in;
  // Upper-casing can lengthen the text: ß becomes SS, so widths have to be worked out afterwards.
  EXPECT_EQ(upper_case("kova mart straße"), "KOVA MART STRASSE");
  // When the spare space is odd, the extra one goes to the left in an odd width ("10" in 3) and to
  // the right in an even width ("1" in 4). Text that is too long is returned whole, not cut.
  EXPECT_EQ(center_text("10", 3), " 10");
  EXPECT_EQ(center_text("1", 4), " 1  ");
  EXPECT_EQ(center_text("1", 3), " 1 ");
  EXPECT_EQ(center_text("12", 4), " 12 ");
  EXPECT_EQ(center_text("toolong", 3), "toolong");
}

TEST(EscposText, CodePage437WithQuestionMarks) {
  EXPECT_EQ(encode_cp437("Café ─│┼ ½°"), "Caf\x82 \xC4\xB3\xC5 \xAB\xF8");
  // A character outside the code page becomes exactly one question mark, however many bytes it
  // takes in UTF-8, so columns counted in characters still line up. An invalid byte is replaced in
  // the same way.
  EXPECT_EQ(encode_cp437("₨ 100 اردو"), "? 100 ????");
  EXPECT_EQ(encode_cp437("emoji 😀"), "emoji ?");
  EXPECT_EQ(encode_cp437(std::string("bad \xff byte")), "bad ? byte");
  EXPECT_EQ(decode_cp437(0xC4), "─");
}

TEST(EscposBarcode, DigitsOfTheNumberWithTheirCodeSet) {
  // Function B CODE128: the data starts with its code set and n counts it. An even run of
  // digits goes as code C pairs (one byte each), an odd one as code B characters.
  struct Case {
    const char* number;
    std::string symbol;  // the digits; empty: no barcode
    // The code C bytes are added as single chars because a zero inside a plain literal would end
    // the string early. Each byte is the value of a digit pair: 1057 gives 10 and 57, which is
    // 0x0a and 0x39.
    std::string data;    // the bytes after n
  } cases[] = {{"TEST", "", ""},
               {"7", "", ""},
               {"57", "57", std::string("{C") + '\x39'},
               {"INV-1057", "1057", std::string("{C") + '\x0a' + '\x39'},
               {"SI-000918", "000918", std::string("{C") + '\x00' + '\x09' + '\x12'},
               {"OFF-A-250904-3", "2509043", "{B2509043"},
               {"SI-00918", "00918", "{B00918"}};
  for (const auto& c : cases) {
    ReceiptBuilder b(48);
    b.barcode(c.number);
    const std::string bytes = b.finish(false, 0);
    if (c.symbol.empty()) {
      // No digits, or a single one, print no barcode, and only the printer reset is left in the
      // output.
      EXPECT_EQ(bytes, std::string("\x1b\x40", 2)) << c.number;
      continue;
    }
    // The length byte counts the code set prefix too: for 1057 it is "{C" plus two bytes, so 4.
    const std::string command =
        std::string("\x1d\x6b\x49", 3) + static_cast<char>(c.data.size()) + c.data;
    // Barcode settings come before the data: no text from the printer itself, height 50, module
    // width 2. The explicit length of 9 is needed because the string contains a zero byte.
    EXPECT_NE(bytes.find(std::string("\x1d\x48\x00\x1d\x68\x32\x1d\x77\x02", 9) + command + "\n"),
              std::string::npos)
        << c.number;
    EXPECT_EQ(test::decode_code128(c.data), c.symbol) << c.number;
    const auto lines = test::decode_escpos(bytes);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[CODE128 " + c.symbol + "]");
    // The full number is printed as text below the bars, because the barcode carries only its
    // digits.
    EXPECT_EQ(lines.back(), std::string("*") + c.number);
  }
}

TEST(EscposReceipt, StartsWithResetAndEndsWithFeedAndCut) {
  const std::string bytes =
      build_receipt(Json{{"invoice_no", "1"}}, nullptr, nullptr, 48, std::string());
  EXPECT_EQ(bytes.substr(0, 2), std::string("\x1b\x40", 2));
  // ESC d feeds 5 lines, then GS V cuts. The builder below, told not to cut, ends after its feed.
  EXPECT_EQ(bytes.substr(bytes.size() - 7), std::string("\x1b\x64\x05\x1d\x56\x41\x03", 7));
  ReceiptBuilder b(32);
  EXPECT_EQ(b.finish(false, 3), std::string("\x1b\x40\x1b\x64\x03", 5));
}

TEST(EscposReceipt, MetaSplitsWhenNumberAndDateDoNotFit) {
  ReceiptBuilder b(32);
  ReceiptMeta meta;
  meta.invoice_no = "OFF-A-250904-3";
  meta.date = "04/09/2026 11:02";
  meta.customer_name = "Cash";
  b.meta(meta);
  const auto lines = test::decode_escpos(b.finish(false, 0));
  ASSERT_GE(lines.size(), 3u);
  // "Invoice: " and the number take 23 characters and the date 16, together 39 on a line of 32.
  // The date therefore moves to its own line, pushed to the right edge by 16 spaces.
  EXPECT_EQ(lines[0], "*Invoice: OFF-A-250904-3");
  EXPECT_EQ(lines[1], "*                04/09/2026 11:02");
  EXPECT_EQ(lines[2], "Customer: Cash");
}

// A white picture with a dark block; `alpha` makes the margins transparent instead.
QImage picture(int w, int h, QRect art, bool alpha) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(alpha ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 255));
  // bottom() and right() of a QRect are the last row and column inside it, hence <=. For an empty
  // QRect they are -1, so nothing is drawn and the picture stays blank.
  for (int y = art.top(); y <= art.bottom(); ++y)
    for (int x = art.left(); x <= art.right(); ++x) img.setPixel(x, y, qRgba(0, 0, 0, 255));
  return img;
}

struct Raster {
  int bytes_per_row = 0, rows = 0;
};

// Reads the sizes from the 8-byte raster header, low byte first; a shorter command, such as the
// empty one for no logo, gives zeros. The cast to unsigned char keeps bytes from 0x80 up from
// turning negative.
Raster raster_size(const std::string& cmd) {
  if (cmd.size() < 8) return {};
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(cmd[i]); };
  return {u(4) | (u(5) << 8), u(6) | (u(7) << 8)};
}

TEST(EscposLogo, TrimThenScaleDownOnly) {
  QTemporaryDir tmp;
  const QString big = tmp.filePath("big.png");
  // 1000 x 1000 with the artwork in the middle 400 x 100, margins transparent.
  ASSERT_TRUE(picture(1000, 1000, QRect(300, 450, 400, 100), true).save(big));
  // After trimming, 400 x 100 shrinks to the 288 limit, so the height becomes 72 and a row takes
  // 288 / 8 = 36 bytes. Untrimmed, the square picture would have hit the height limit and come out
  // 200 dots wide.
  const std::string cmd = image_to_escpos(big.toStdString(), 288, 200);
  EXPECT_EQ(cmd.substr(0, 4), std::string("\x1d\x76\x30\x00", 4));
  EXPECT_EQ(raster_size(cmd).bytes_per_row, 36);
  EXPECT_EQ(raster_size(cmd).rows, 72);
  EXPECT_EQ(cmd.size(), 8u + 36 * 72);

  // Small artwork is never enlarged; its width is padded to whole bytes with white.
  const QString small = tmp.filePath("small.png");
  ASSERT_TRUE(picture(50, 40, QRect(5, 5, 13, 10), false).save(small));
  const std::string s = image_to_escpos(small.toStdString(), 288, 200);
  EXPECT_EQ(raster_size(s).bytes_per_row, 2);
  EXPECT_EQ(raster_size(s).rows, 10);
  EXPECT_EQ(static_cast<unsigned char>(s[8]), 0xFF);  // 13 black dots, then 3 white
  EXPECT_EQ(static_cast<unsigned char>(s[9]), 0xF8);

  // Too tall: height limited, width follows.
  const QString tall = tmp.filePath("tall.png");
  ASSERT_TRUE(picture(100, 400, QRect(0, 0, 100, 400), false).save(tall));
  EXPECT_EQ(raster_size(image_to_escpos(tall.toStdString(), 288, 200)).rows, 200);
  EXPECT_EQ(raster_size(image_to_escpos(tall.toStdString(), 288, 200)).bytes_per_row,
            7);  // 50 dots -> 56

  // A missing file and one that is not a picture both give an empty command instead of an
  // exception, so a bad logo does not stop a receipt.
  EXPECT_EQ(image_to_escpos(tmp.filePath("missing.png").toStdString(), 288, 200), "");
  const QString junk = tmp.filePath("junk.png");
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture");
  f.close();
  EXPECT_EQ(image_to_escpos(junk.toStdString(), 288, 200), "");
}

TEST(EscposLogo, TrimLeavesBlankOrFullPicturesAlone) {
  const QImage blank = picture(20, 10, QRect(), false);
  // With no artwork to find, the picture keeps its size instead of shrinking to nothing.
  EXPECT_EQ(trim_logo_margins(blank).size(), QSize(20, 10));
  const QImage full = picture(20, 10, QRect(0, 0, 20, 10), false);
  EXPECT_EQ(trim_logo_margins(full).size(), QSize(20, 10));
  EXPECT_EQ(trim_logo_margins(picture(20, 10, QRect(2, 3, 5, 4), false)).size(), QSize(5, 4));
}

TEST(EscposLogo, EmptyPathMeansNoLogoEvenWithLogoPng) {
  QTemporaryDir tmp;
  ASSERT_TRUE(picture(64, 32, QRect(8, 8, 40, 16), false).save(tmp.filePath("logo.png")));
  const QString before = QDir::currentPath();
  // The default logo is looked up in the current folder, so the test moves to where a logo.png
  // exists. It moves back before the checks, as the current folder is shared by the whole process
  // and this one is deleted at the end.
  QDir::setCurrent(tmp.path());
  const std::string none = build_receipt(Json::object(), nullptr, nullptr, 48, std::string());
  // Leaving the logo argument out is not the same as passing an empty path: only the omitted
  // argument picks up logo.png.
  const std::string by_default = build_receipt(Json::object(), nullptr, nullptr, 48);
  QDir::setCurrent(before);
  const std::string raster("\x1d\x76\x30", 3);
  EXPECT_EQ(none.find(raster), std::string::npos);
  EXPECT_NE(by_default.find(raster), std::string::npos);
  // On 58 mm paper the logo may be at most 192 dots wide.
  EXPECT_EQ(dots_for_width(32) * LOGO_WIDTH_FRACTION, 192);
}

}  // namespace
}  // namespace kova
