// The offline slip page: data texts escaped, quantities, defaults, file name and opening.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "printing/offline_slip.h"
#include "printing/print_error.h"
#include "printing/print_page.h"
#include "template_support.h"

namespace kova {
namespace {

// Renders offline slips from small JSON documents and looks for exact fragments of the HTML, so a
// change in markup, escaping or number format shows up as a missing piece of text. The search is a
// plain, case-sensitive substring match. Two tests call render_offline_slip directly. The last one
// goes through print_offline_slip, which writes the page to disk and hands its path to a recording
// opener; the temporary folder has to be redirected before that call.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(OfflineSlip, DataTextsAreEscapedNotMarkup) {
  const Json payload = {
      {"customer_text", "A<b>"},
      {"sold_at", "2026-09-04T10:15:00"},
      {"products",
       {{{"name", "Tom & Jerry <XL>"},
         {"qty", 2},
         {"pcs", 3},
         {"price", 1250.5},
         {"total", 2501}}}},
  };
  const Json session = {{"branch", {{"label", "Main"}}}, {"sub_tenant", {{"name", "Counter <2>"}}}};
  const Json settings = {{"business_name", "Ali & Sons"}};
  // The slip reference carries angle brackets too, so escaping is checked on this argument as well
  // as on payload, session and settings.
  const std::string html = render_offline_slip("OFF-<A>-1", payload, session, settings);

  EXPECT_TRUE(has(html, "<td colspan=\"3\">Tom &amp; Jerry &lt;XL&gt;</td>"));
  EXPECT_FALSE(has(html, "<XL>"));
  EXPECT_TRUE(has(html, "<h1>Ali &amp; Sons</h1>"));
  EXPECT_TRUE(has(html, "Counter &lt;2&gt;"));
  EXPECT_TRUE(has(html, "A&lt;b&gt;"));
  EXPECT_TRUE(has(html, "OFFLINE SLIP<br>OFF-&lt;A&gt;-1<br>Not a final invoice number"));
  EXPECT_TRUE(has(html, "Quote OFF-&lt;A&gt;-1 for any query or return."));
  EXPECT_TRUE(has(html, "2026-09-04 10:15:00"));
  // Quantity 2 and pieces 3 share one cell as 2+3; 1250.5 gains a thousands comma and a second
  // decimal.
  EXPECT_TRUE(has(html, "<td>2+3</td><td class=\"r\">1,250.50</td><td class=\"r\">2,501.00</td>"));
  EXPECT_FALSE(has(html, "<base"));
  // Only the ampersand and the angle brackets change; both kinds of quote pass through.
  EXPECT_EQ(html_escape("\"a\" & 'b' <c>"), "\"a\" &amp; 'b' &lt;c&gt;");
}

TEST(OfflineSlip, DefaultsAndTotals) {
  const Json payload = {
      {"cash_customer_name", ""},
      {"products", {{{"code", "C-9"}, {"qty", 1.5}}, {{"qty", "2"}, {"pcs", 0}}}},
      {"sub_total", "1,234.5"},
      {"flat_discount", 10},
      {"grand_total", 1224.5},
      {"total_received_all", 1500},
  };
  const std::string html = render_offline_slip("OFF-A-1", payload, Json(), Json());
  EXPECT_TRUE(has(html, "<h1>KOVA</h1>"));
  EXPECT_TRUE(has(html, "<td class=\"r\">Cash</td>"));
  EXPECT_TRUE(has(html, "<td colspan=\"3\">C-9</td>"));
  EXPECT_TRUE(has(html, "<td>1.5</td>"));
  // Either way of ending the row is accepted. The second product has neither name nor code, so its
  // cell is empty, and a pcs of 0 leaves a bare 2 instead of 2+0.
  EXPECT_TRUE(has(html, "<td colspan=\"3\"></td><tr><td>2</td>") ||
              has(html, "<td colspan=\"3\"></td></tr><tr><td>2</td>"));
  EXPECT_TRUE(has(html, "Sub total</td><td class=\"r\">1,234.50"));
  EXPECT_TRUE(has(html, "Discount</td><td class=\"r\">10.00"));
  // no decimals, ties to even: 1224.5 shows 1,224
  EXPECT_TRUE(has(html, "TOTAL</td><td class=\"r\">1,224<"));
  EXPECT_TRUE(has(html, "Received</td><td class=\"r\">1,500<"));
}

TEST(OfflineSlip, PrintWritesNamedFileWithScriptAndOpensIt) {
  // Must be created before printing, because it sets TMPDIR, and must outlive the read below,
  // because its folder is deleted with it.
  test::ScopedTempRoot temp;
  test::RecordingOpener opener;
  const std::string path = print_offline_slip("OFF/A/250904-3", Json{{"products", Json::array()}},
                                              Json(), Json(), opener);
  // Slashes in the reference become hyphens; left in, they would turn the file name into nested
  // folders.
  EXPECT_EQ(
      QFileInfo(QString::fromStdString(path)).absoluteFilePath(),
      QDir(temp.path())
          .filePath(QString::fromStdString(print_folder_name() + "/invoice_OFF-A-250904-3.html")));
  EXPECT_EQ(opener.opened, std::vector<std::string>{path});
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::string written = f.readAll().toStdString();
  EXPECT_TRUE(has(written, autoprint_script() + "</body>"));
  EXPECT_FALSE(has(written, "<base"));

  // A non-empty failure makes the opener throw a runtime_error, which has to come out as a
  // PrintError with the slip's own prefix.
  opener.failure = "no handler";
  try {
    print_offline_slip("OFF-A-1", Json::object(), Json(), Json(), opener);
    FAIL() << "expected PrintError";
  } catch (const PrintError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not open the slip: no handler");
  }
}

}  // namespace
}  // namespace kova
