/*
 * Checks how text from a scan box becomes a product code, a quantity, a return or a command. The
 * tests cover each reader alone first: count and code, scale labels, identities, return marks and
 * line commands. The last test runs read_scan_box, whose results show these readings combined,
 * with the sign of the quantity turned for returns. An absent optional means that nothing was
 * recognised, which differs from an empty string or a zero.
 */
#include "rules/scan.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

// A count may stand on either side of the code, but a split needs a positive count and a code that
// is not empty; failing that, the trimmed text is the code and the quantity stays absent. Thus
// "0*P101" and "3x" come back whole.
TEST(ParseScan, SplitsCountAndCode) {
  struct Case {
    const char* text;
    const char* code;
    std::optional<double> qty;
  };
  // Separators are read by position. A bare space splits "3 P101" but not "12 345", and a hyphen
  // counts only after a leading number. An x needs no spaces around it, so "BOX12" reads as 12 of
  // "BO". With several stars the last one splits: "A*B*2" is 2 of "A*B".
  const Case cases[] = {
      {"P101", "P101", std::nullopt},
      {"  P101  ", "P101", std::nullopt},
      {"", "", std::nullopt},
      {"   ", "", std::nullopt},
      {"3*P101", "P101", 3},
      {"3 P101", "P101", 3},
      {"3x P101", "P101", 3},
      {"3 X P101", "P101", 3},
      {"3\xC3\x97P101", "P101", 3},
      {"P101*3", "P101", 3},
      {"P101 \xC3\x97 4", "P101", 4},
      {"2.5*RICE", "RICE", 2.5},
      {"RICE x 2.5", "RICE", 2.5},
      {"12 345", "12 345", std::nullopt},
      {"12345", "12345", std::nullopt},
      {"12-345", "345", 12},
      {"BOX12", "BO", 12},
      {"0*P101", "0*P101", std::nullopt},
      {"P101*0", "P101*0", std::nullopt},
      {"3x", "3x", std::nullopt},
      {"x5", "x5", std::nullopt},
      {"3 x", "x", 3},
      {"2 Big Bag", "Big Bag", 2},
      {"A*B*2", "A*B", 2},
      {"P101-3", "P101-3", std::nullopt},  // no hyphen after the code
      {"P1*.5", "P1*.5", std::nullopt},
      {"1.5.2*A", "1.5.2*A", std::nullopt},
  };
  for (const auto& c : cases) {
    ScanResult r = parse_scan(c.text);
    EXPECT_EQ(r.code, c.code) << "'" << c.text << "'";
    EXPECT_EQ(r.qty, c.qty) << "'" << c.text << "'";
  }
}

// A search that went over the rest of the text from every position would need about 4·10^10 steps
// here, so it would show as a test that hardly ends and not as a failed comparison.
TEST(ParseScan, LongTextIsReadInLinearTime) {
  std::string text(200000, 'a');
  text += "*3";
  ScanResult r = parse_scan(text);
  EXPECT_EQ(r.qty, 3);
  EXPECT_EQ(r.code.size(), 200000u);
}

// A label is 13 digits: 20, five for the code, five for thousandths of a unit and a check digit.
// 2000123012506 splits into 20, 00123, 01250 and 6, giving code "123" and 1.25. A wrong check
// digit, a zero code or a zero quantity makes it Invalid; another prefix, length or a letter makes
// it NotALabel, so the text can still be read as a plain code.
TEST(ScaleBarcode, ReadsVariableMeasureLabels) {
  using Kind = ScaleLabel::Kind;
  struct Case {
    const char* text;
    Kind kind;
    const char* code;
    double qty;
  };
  const Case cases[] = {
      {"2000123012506", Kind::Valid, "123", 1.25}, {" 2000123012506 ", Kind::Valid, "123", 1.25},
      {"2000123012508", Kind::Invalid, "", 0},     {"2100123012506", Kind::NotALabel, "", 0},
      {"2000000012506", Kind::Invalid, "", 0},     {"2000123000008", Kind::Invalid, "", 0},
      {"200012301250", Kind::NotALabel, "", 0},    {"20001230125067", Kind::NotALabel, "", 0},
      {"20001230A2506", Kind::NotALabel, "", 0},   {"P101", Kind::NotALabel, "", 0},
  };
  for (const auto& c : cases) {
    ScaleLabel r = _parse_scale_barcode(c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.qty, c.qty) << c.text;
  }
  // Weights 1 and 3 alternate from the left and sum to 89 here, so 1 is needed to reach the next
  // multiple of ten.
  EXPECT_EQ(ean13_check_digit("400638133393"), 1);
}

// A code, barcode or vcode that is not blank wins, trimmed and case folded, before any id is
// looked at. A zero or blank variant_id or serial_id is passed over. Among the item ids the first
// that is not null decides, so item_id "0" gives no identity even though id is 9.
TEST(ScanIdentity, ComparesByFoldedCodeThenIds) {
  using Id = std::optional<ScanIdentity>;
  struct Case {
    Json map;
    Id expected;
  };
  const Case cases[] = {
      {{{"code", " P101 "}, {"id", 5}}, ScanIdentity{"code", "p101"}},
      {{{"code", "STRASSE"}}, ScanIdentity{"code", "strasse"}},
      {{{"code", "Straße"}}, ScanIdentity{"code", "strasse"}},
      {{{"code", ""}, {"barcode", 8901234}}, ScanIdentity{"code", "8901234"}},
      {{{"code", nullptr}, {"vcode", "V-1"}}, ScanIdentity{"code", "v-1"}},
      {{{"code", "  "}, {"variant_id", 0}, {"serial_id", "77"}}, ScanIdentity{"serial_id", "77"}},
      {{{"variant_id", "0"}, {"serial_id", ""}, {"id", 9}}, ScanIdentity{"item", "9"}},
      {{{"variant_id", 12}}, ScanIdentity{"variant_id", "12"}},
      {{{"item_id", nullptr}, {"product_id", "15"}, {"id", 9}}, ScanIdentity{"item", "15"}},
      {{{"item_id", "0"}, {"id", 9}}, std::nullopt},
      {{{"name", "x"}}, std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_scan_identity(c.map), c.expected) << c.map.dump();
  }
}

// The mark may be in either case, and space around the remainder is dropped. A lone "r" gives an
// empty string and not nullopt, which lets a caller tell a return without a code from an ordinary
// scan.
TEST(ReturnScan, LeadingLetterMarksAReturn) {
  EXPECT_EQ(parse_return_scan("rP101"), std::optional<std::string>("P101"));
  EXPECT_EQ(parse_return_scan("RP101"), std::optional<std::string>("P101"));
  EXPECT_EQ(parse_return_scan(" r  3*P101 "), std::optional<std::string>("3*P101"));
  EXPECT_EQ(parse_return_scan("r"), std::optional<std::string>(""));
  EXPECT_EQ(parse_return_scan("P101"), std::nullopt);
  EXPECT_EQ(parse_return_scan(""), std::nullopt);
}

TEST(RecentLineCommand, RecognisesCommandsOnly) {
  struct Case {
    const char* text;
    bool is_command;
    char command;
    double value;
  };
  const Case cases[] = {
      {"*5", true, '*', 5},       {"+2", true, '+', 2},         {"-1", true, '-', 1},
      {"=99.5", true, '=', 99.5}, {"= 1,250", true, '=', 1250}, {"* 2 ", true, '*', 2},
      {"*", false, 0, 0},         {"*x", false, 0, 0},          {"5*", false, 0, 0},
      {"", false, 0, 0},          {"/5", false, 0, 0},          {"+nan", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_recent_line_command(c.text);
    // ASSERT_EQ leaves the test at the first mismatch, so past this point r holds a value exactly
    // when the row expects a command.
    ASSERT_EQ(r.has_value(), c.is_command) << c.text;
    if (r) {
      EXPECT_EQ(r->command, c.command) << c.text;
      EXPECT_EQ(r->value, c.value) << c.text;
    }
  }
}

// A return without a count becomes -1, whereas a plain code leaves the quantity absent. The return
// mark comes off before the label is read, so "r2000123012506" gives -1.25. An Invalid label keeps
// its full text as the code and is not passed on as a product.
TEST(ScanBox, ReadsInTheScreensOrder) {
  using Kind = ScanBoxReading::Kind;
  struct Case {
    const char* text;
    Kind kind;
    const char* code;
    std::optional<double> qty;
    bool is_return;
  };
  const Case cases[] = {
      {"  ", Kind::Empty, "", std::nullopt, false},
      {"+2", Kind::Command, "", std::nullopt, false},
      {"r", Kind::ReturnWithoutCode, "", std::nullopt, true},
      {"rP101", Kind::Product, "P101", -1.0, true},
      {"R 3*P101", Kind::Product, "P101", -3.0, true},
      {"r2000123012506", Kind::Product, "123", -1.25, true},
      {"2000123012508", Kind::InvalidScaleLabel, "2000123012508", std::nullopt, false},
      {"2000123012506", Kind::Product, "123", 1.25, false},
      {"2100123012506", Kind::Product, "2100123012506", std::nullopt, false},
      {"P101*3", Kind::Product, "P101", 3.0, false},
  };
  for (const auto& c : cases) {
    ScanBoxReading r = read_scan_box(c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.qty, c.qty) << c.text;
    EXPECT_EQ(r.is_return, c.is_return) << c.text;
  }
  EXPECT_EQ(read_scan_box("=99.5").command.value, 99.5);
}

}  // namespace
}  // namespace kova
