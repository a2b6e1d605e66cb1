// Template printing against the demo sales server: a sale saved through the till's client
// prints from the server's own template page, which then loads its style sheet through
// the base address; an invoice the server does not have is reported, not opened.
#include <gtest/gtest.h>

#include <QFile>

#include "api/api_client.h"
#include "core/uuid.h"
#include "printing/client_page_source.h"
#include "printing/invoice_printer.h"
#include "printing/print_error.h"
#include "rules/pricing.h"
#include "support/devserver_process.h"
#include "template_support.h"

namespace kova {
namespace {

// Saves a sale on the demo server and prints it from the server's own template. This helper scans
// a barcode, prices the line with the pricing rules and returns a complete cash sale body; the
// line's computed discount and total are stored in the item before the invoice totals are worked
// out from it. The test then logs in, saves that body and hands the returned invoice number to the
// printer. A recording opener stands in for the desktop, so the written page can be read back.
Json sale_of(ApiClient& client, const std::string& code, int qty) {
  const Json p = client.scan_barcode(code);
  Json item = {{"id", p["id"]},     {"code", p["code"]},
               {"name", p["name"]}, {"qty", qty},
               {"pcs", 0},          {"bonus", 0},
               {"bags_qty", 0},     {"price", p["price"]},
               {"gst", p["gst"]},   {"f_tax", p["f_tax"]},
               {"disc", p["disc"]}, {"to", 0},
               {"extra_disc", 0},   {"p_per_pack", p["p_per_pack"]}};
  const LineResult line =
      calculate_line(item["price"], qty, 0, 0, item["p_per_pack"], item["disc"], 0, 0, item["gst"],
                     item["f_tax"], p["fbr_sale_type"], p["minimum_rate_lock"]);
  item["disc"] = line.disc_percent;
  item["total"] = line.total;
  item["line_uid"] = new_uuid();
  const Json items = Json::array({item});
  const InvoiceTotals t = calculate_invoice(items);
  return {{"saletype", "cash"},
          {"customer", 0},
          {"customer_text", ""},
          {"cash_customer_phone", ""},
          {"cash_customer_name", ""},
          {"products", items},
          {"sub_total", t.sub_total},
          {"flat_discount", 0},
          {"transport_charges", 0},
          {"other_charges", 0},
          {"flat_sale_tax", 0},
          {"grand_total", t.grand_total},
          {"bank_payments", Json::array()},
          {"total_received_all", 0}};
}

TEST(TemplateDevServer, SavedSalePrintsFromTheServerTemplate) {
  test::DevServerOptions options;
  options.seed_products = 50;
  options.seed_customers = 5;
  test::DevServer server(options);
  // Created before anything is printed, so the print folder lands under a temporary root.
  test::ScopedTempRoot temp;
  ApiClient client(server.url(), 3, 10);
  // The login comes first because the barcode scan and the save that follow go through this same
  // client.
  client.login("demo", "demo", 0, 0, false);
  const Json saved = client.save_invoice(sale_of(client, "P103", 2), new_uuid());
  // dump gives plain digits for a JSON number; a JSON string would keep its quotes and spoil the
  // print path.
  const std::string invoice_no = saved["invoice_no"].dump();

  // The lambda holds the client by reference, so the client must outlive the source.
  ClientPageSource source(client, [&] { return client.bootstrap(); });
  test::RecordingOpener opener;
  InvoicePrinter printer(source, opener);
  const std::string path = printer.print_invoice(invoice_no, "cash", std::string("T1"));
  EXPECT_EQ(opener.opened, std::vector<std::string>{path});
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::string page = f.readAll().toStdString();
  // The server address must be followed by exactly one slash. On failure only the first 400
  // characters of the page are shown.
  EXPECT_NE(page.find("<base href=\"" + server.url() + "/\">"), std::string::npos)
      << page.substr(0, 400);
  EXPECT_NE(page.find(invoice_no), std::string::npos);
  EXPECT_NE(page.find("window.print()"), std::string::npos);

  try {
    // The rest of this message depends on the server, so only its beginning is compared: rfind
    // from position 0 finds the text only at the very start.
    printer.print_invoice("999999", "cash", std::string("t1"));
    FAIL() << "expected PrintError";
  } catch (const PrintError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Could not fetch the invoice from the server: ", 0), 0u)
        << e.what();
  }
  // Still the one page from the successful print; the failed one opened nothing.
  EXPECT_EQ(opener.opened.size(), 1u);
}

}  // namespace
}  // namespace kova
