/*
 * Builds complete HTML pages as strings, without touching files or the database. An invoice goes
 * through _header, _items and _totals in that order, and the template name is passed along so that
 * each part can vary its layout. The same name becomes the class of the body, which lets the
 * stylesheet adjust width and type size. Text from the invoice and the shop is escaped where it is
 * put into the markup, so callers pass it raw.
 */
#include "template_pages.h"

#include <cmath>
#include <cstdio>

#include "http_util.h"

namespace kova::devserver {
namespace {

// Quantity, then loose pieces if there are any: qty 2 with pcs 3 gives "2+3", and qty 2.5 with no
// pieces gives "2.5". %g leaves out trailing zeros.
std::string _qty(const Json& item) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", num(item.value("qty", Json())));
  std::string s = buf;
  const double pcs = num(item.value("pcs", Json()));
  if (pcs != 0) {
    std::snprintf(buf, sizeof buf, "+%g", pcs);
    s += buf;
  }
  return s;
}

// Rounds before cutting at the point; cutting alone would turn 99.6 into 99 instead of 100. Halves
// round away from zero.
std::string _whole(double v) {
  const std::string s = money2(std::round(v));
  return s.substr(0, s.find('.'));
}

// Escapes the label and the value, so callers must not escape them first. cls is written as it
// stands and must be a fixed class name.
std::string _row(const std::string& label, const std::string& value, const char* cls = "") {
  return std::string("<tr class=\"") + cls + "\"><td>" + html_escape(label) +
         "</td><td class=\"r\">" + html_escape(value) + "</td></tr>\n";
}

std::string _header(const Json& sale, const Json& shop, const std::string& title) {
  std::string h =
      "<div class=\"shop\">" + html_escape(text_of(shop.value("name", Json("")))) + "</div>\n";
  h += "<div class=\"c\">" + html_escape(text_of(shop.value("address", Json("")))) + "</div>\n";
  h += "<div class=\"c\">" + html_escape(text_of(shop.value("phone_1", Json("")))) + "</div>\n";
  h += "<h2>" + html_escape(title) + "</h2>\n<table class=\"meta\">\n";
  h += _row("Invoice #", text_of(sale.value("invoice_no", Json(""))));
  h += _row("Date", text_of(sale.value("created_at", Json(""))));
  std::string customer = text_of(sale.value("customer_text", Json("")));
  // The customer's text wins, then the name typed for a cash sale, then the word "Cash".
  if (customer.empty()) customer = text_of(sale.value("cash_customer_name", Json("")));
  h += _row("Customer", customer.empty() ? "Cash" : customer);
  // The slip row appears only for invoices that carry an offline number.
  const std::string slip = text_of(sale.value("offline_no", Json("")));
  if (!slip.empty()) h += _row("Offline slip", slip);
  return h + "</table>\n";
}

// One table for all templates: t2 puts each item on two rows, t3 adds a right-to-left name and an
// MRP row, t4 adds GST and discount columns. t1 and t5 use the plain four columns. A column added
// to the heading needs its cell in the item rows too.
std::string _items(const std::string& t, const Json& sale) {
  std::string h = "<table class=\"items\">\n<tr class=\"head\"><td>Item</td>";
  if (t == "t4") h += "<td class=\"r\">GST%</td><td class=\"r\">Disc%</td>";
  h += "<td class=\"r\">Qty</td><td class=\"r\">Rate</td><td class=\"r\">Total</td></tr>\n";
  for (const auto& item : sale.value("products", Json::array())) {
    // name is escaped from here on and may gain a span below, so it must not be escaped again when
    // it is written. An item without a name shows its code.
    std::string name = html_escape(text_of(item.value("name", Json(""))));
    if (name.empty()) name = html_escape(text_of(item.value("code", Json(""))));
    if (t == "t3" && !text_of(item.value("urdu_name", Json(""))).empty()) {
      name += " <span dir=\"rtl\">" + html_escape(text_of(item.value("urdu_name", Json("")))) +
              "</span>";
    }
    if (t == "t2") {
      h += "<tr><td colspan=\"3\">" + name + "</td></tr>\n<tr><td class=\"r\">" +
           html_escape(_qty(item)) + " x " + money2(num(item.value("price", Json()))) +
           "</td><td></td><td class=\"r\">" + money2(num(item.value("total", Json()))) +
           "</td></tr>\n";
      // t2 has written the whole item, so the column cells below are skipped.
      continue;
    }
    h += "<tr><td>" + name + "</td>";
    if (t == "t4") {
      h += "<td class=\"r\">" + money2(num(item.value("gst", Json()))) + "</td><td class=\"r\">" +
           money2(num(item.value("disc", Json()))) + "</td>";
    }
    h += "<td class=\"r\">" + html_escape(_qty(item)) + "</td><td class=\"r\">" +
         money2(num(item.value("price", Json()))) + "</td><td class=\"r\">" +
         money2(num(item.value("total", Json()))) + "</td></tr>\n";
    // A row of its own across the four columns, written only for a price above zero.
    if (t == "t3" && num(item.value("fbr_mrp", Json())) > 0) {
      h += "<tr class=\"small\"><td colspan=\"4\">MRP " +
           money2(num(item.value("fbr_mrp", Json()))) + "</td></tr>\n";
    }
  }
  return h + "</table>\n";
}

// Sub total and discount are always shown, even at zero; transport and other charges only when
// they are not.
std::string _totals(const std::string& t, const Json& sale) {
  std::string h = "<table class=\"totals\">\n";
  h += _row("Sub total", money2(num(sale.value("sub_total", Json()))));
  h += _row("Discount", money2(num(sale.value("flat_discount", Json()))));
  if (num(sale.value("transport_charges", Json())) != 0)
    h += _row("Transport", money2(num(sale.value("transport_charges", Json()))));
  if (num(sale.value("other_charges", Json())) != 0)
    h += _row("Other charges", money2(num(sale.value("other_charges", Json()))));
  // The total and the received amount are shown in whole units, while the other rows keep the
  // money2 form. A grand total of 1234.50 therefore shows as 1235 under a sub total that keeps its
  // decimals.
  h += _row("TOTAL", _whole(num(sale.value("grand_total", Json()))),
            t == "t5" ? "total big" : "total");
  h += _row("Received", _whole(num(sale.value("total_received_all", Json()))));
  // Only t5 lists the bank payments one by one; an invoice without any adds no rows.
  if (t == "t5") {
    for (const auto& p : sale.value("bank_payments", Json::array())) {
      h += _row("Bank #" + text_of(p.value("bank_id", Json(0))),
                money2(num(p.value("amount", Json()))));
    }
  }
  return h + "</table>\n";
}

}  // namespace

// A template added here also needs its branches in _items and _totals, or it renders in the plain
// layout.
bool is_known_template(const std::string& name) {
  return name == "t1" || name == "t2" || name == "t3" || name == "t4" || name == "t5";
}

// t goes into the class attribute as it stands, so it should be a name that is_known_template
// accepts. The stylesheet link is relative and resolves against the address the page is served
// from.
std::string render_invoice_page(const std::string& t, const Json& sale, const Json& shop) {
  const bool is_return = sale.value("tx", std::string()) == "return";
  std::string h =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Invoice " +
      html_escape(text_of(sale.value("invoice_no", Json("")))) +
      "</title>\n<link rel=\"stylesheet\" href=\"static/invoice.css\">\n</head>\n<body class=\"" +
      t + "\">\n";
  h += _header(sale, shop, is_return ? "SALE RETURN" : "SALE INVOICE");
  h += "<div class=\"line\"></div>\n" + _items(t, sale) + "<div class=\"line\"></div>\n" +
       _totals(t, sale);
  std::string footer = text_of(shop.value("footer", Json("")));
  h += "<div class=\"line\"></div>\n<div class=\"footer\">";
  // Each part between bars becomes its own line: "A|B" gives two. The <= lets a bar at the end add
  // an empty last line and an empty footer give one empty line; substr accepts a start equal to
  // the size.
  size_t start = 0;
  while (start <= footer.size()) {
    size_t bar = footer.find('|', start);
    if (bar == std::string::npos) bar = footer.size();
    h += "<div>" + html_escape(footer.substr(start, bar - start)) + "</div>";
    start = bar + 1;
  }
  return h + "</div>\n</body>\n</html>\n";
}

// The class names are those written by the functions above. .big must stay after .total: both
// match t5's total row with equal weight, so the later 18px wins over 14px.
std::string invoice_stylesheet() {
  return "body{font-family:monospace;font-size:12px;width:72mm;margin:0 auto}\n"
         "body.t2{width:48mm;font-size:10px}\n"
         ".shop{font-size:15px;font-weight:bold;text-align:center}.c{text-align:center}\n"
         "h2{font-size:13px;text-align:center;margin:4px 0}\n"
         "table{width:100%;border-collapse:collapse}td{padding:1px "
         "0;vertical-align:top}.r{text-align:right}\n"
         ".head td{font-weight:bold;border-bottom:1px dashed #000}.line{border-top:1px dashed "
         "#000;margin:4px 0}\n"
         ".total{font-weight:bold;font-size:14px}.big{font-size:18px}.small{font-size:10px}\n"
         ".footer{text-align:center;font-size:11px}\n";
}

// next travels in a hidden field, so the form sends it back with the name and password. It is
// escaped because it lands inside a quoted attribute.
std::string login_page(const std::string& next) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign "
         "in</title></head><body>\n"
         "<h1>Sign in</h1>\n<p>Your session has ended. Sign in again to continue.</p>\n"
         "<form method=\"post\" action=\"/accounts/login/\"><input type=\"hidden\" name=\"next\" "
         "value=\"" +
         html_escape(next) +
         "\">\n<label>User <input name=\"username\"></label>\n<label>Password <input "
         "name=\"password\" "
         "type=\"password\"></label>\n<button type=\"submit\">Sign "
         "in</button></form>\n</body></html>\n";
}

}  // namespace kova::devserver
