/*
 * Builds a self-contained HTML slip from the queued sale, the session and the settings, then
 * writes it to the print folder and hands it to the opener. Rendering only returns text, so it can
 * be used without touching the disk. The lookups on the maps tolerate missing members: a text
 * becomes empty or falls back to a default, and a missing product list gives no rows. Texts taken
 * from the maps pass through html_escape on their way into the page.
 */
#include "printing/offline_slip.h"

#include <exception>

#include "printing/file_opener.h"
#include "printing/print_error.h"
#include "printing/print_page.h"
#include "printing/receipt_numbers.h"

namespace kova {
namespace {

// Written into the page itself, so the slip needs no style sheet from elsewhere. The body width of
// 76mm sets the width of the printed column.
const char* const STYLE =
    "body{font-family:monospace;font-size:12px;width:76mm;margin:0 auto;}"
    "h1{font-size:15px;text-align:center;margin:4px 0;}"
    ".warn{border:1px dashed #000;padding:4px;text-align:center;margin:6px 0;font-weight:bold;}"
    "table{width:100%;border-collapse:collapse;}"
    "td{padding:1px 0;vertical-align:top;}"
    ".r{text-align:right;}"
    ".line{border-top:1px dashed #000;margin:4px 0;}"
    ".total{font-size:14px;font-weight:bold;}";

// The member as text: texts as they are, numbers written out, anything else empty.
std::string _text(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  if (it == map.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // Integers are tested before is_number(), which is true for them as well. general_form keeps six
  // significant digits, so 1234567 would otherwise come out as 1.23457e+06.
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_number()) return general_form(it->get<double>());
  return {};
}

// The first candidate that isn't empty wins. An empty text therefore counts the same as a missing
// one.
std::string _first(std::initializer_list<std::string> candidates, const std::string& fallback) {
  for (const std::string& c : candidates) {
    if (!c.empty()) return c;
  }
  return fallback;
}

// Gives an empty object for a missing member, so lookups can be chained without checks. A member
// that is there but isn't a map is returned as it is, and _text then yields an empty text for it.
Json _member(const Json& map, const char* key) {
  if (!map.is_object()) return Json::object();
  const auto it = map.find(key);
  return it == map.end() ? Json::object() : *it;
}

std::string _qty_label(const Json& item) {
  std::string label = general_form(receipt_num_at(item, "qty"));
  const double pcs = receipt_num_at(item, "pcs");
  // Loose pieces appear only when there are some: 2 and 3 give "2+3", 2 and 0 give "2".
  if (pcs != 0) label += "+" + general_form(pcs);
  return label;
}

}  // namespace

// Works in one pass over the input, so the "&" of an entity just written is never escaped again.
// Since quotes stay, the result suits element text but not attribute values.
std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string render_offline_slip(const std::string& slip_no, const Json& payload,
                                const Json& session, const Json& settings) {
  const std::string shop = _first(
      {_text(settings, "business_name"), _text(_member(session, "branch"), "label")}, "KOVA");
  const std::string counter = _text(_member(session, "sub_tenant"), "name");
  const std::string customer =
      _first({_text(payload, "customer_text"), _text(payload, "cash_customer_name")}, "Cash");
  std::string date = _text(payload, "sold_at");
  // Parts an ISO timestamp into date and time for reading. No parsing takes place, so a text in
  // another form prints as it is, apart from its capital Ts.
  for (char& c : date) {
    if (c == 'T') c = ' ';
  }
  // Escaped once here because it is used twice below, in the warning box and in the closing note.
  const std::string slip = html_escape(slip_no);

  std::string h;
  h += "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>";
  h += STYLE;
  h += "</style></head><body>\n";
  h += "<h1>" + html_escape(shop) + "</h1>\n";
  h += "<div style=\"text-align:center\">" + html_escape(counter) + "</div>\n";
  h += "<div class=\"warn\">OFFLINE SLIP<br>" + slip + "<br>Not a final invoice number</div>\n";
  h += "<table><tr><td>Date</td><td class=\"r\">" + html_escape(date) + "</td></tr>";
  h += "<tr><td>Customer</td><td class=\"r\">" + html_escape(customer) + "</td></tr></table>\n";
  h += "<div class=\"line\"></div>\n<table>";
  // value() may only be called on an object. For any other payload the null stands in, fails the
  // array test below and leaves the table empty.
  const Json products = payload.is_object() ? payload.value("products", Json::array()) : Json();
  if (products.is_array()) {
    for (const Json& item : products) {
      const std::string name = _first({_text(item, "name"), _text(item, "code")}, "");
      h += "<tr><td colspan=\"3\">" + html_escape(name) + "</td></tr>";
      h += "<tr><td>" + _qty_label(item) + "</td><td class=\"r\">" +
           grouped_unsigned_zero(receipt_num_at(item, "price"), 2) + "</td><td class=\"r\">" +
           grouped_unsigned_zero(receipt_num_at(item, "total"), 2) + "</td></tr>\n";
    }
  }
  h += "</table>\n<div class=\"line\"></div>\n<table>";
  h += "<tr><td>Sub total</td><td class=\"r\">" +
       grouped_unsigned_zero(receipt_num_at(payload, "sub_total"), 2) + "</td></tr>";
  h += "<tr><td>Discount</td><td class=\"r\">" +
       grouped_unsigned_zero(receipt_num_at(payload, "flat_discount"), 2) + "</td></tr>";
  // The total and the received amount are printed without decimals, while the amounts above them
  // carry two.
  h += "<tr class=\"total\"><td>TOTAL</td><td class=\"r\">" +
       grouped_unsigned_zero(receipt_num_at(payload, "grand_total"), 0) + "</td></tr>";
  h += "<tr><td>Received</td><td class=\"r\">" +
       grouped_unsigned_zero(receipt_num_at(payload, "total_received_all"), 0) +
       "</td></tr></table>\n";
  h += "<div class=\"line\"></div>\n";
  h += "<div style=\"text-align:center;font-size:11px\">Keep this slip. Quote " + slip +
       " for any query or return.</div>\n";
  h += "</body></html>\n";
  return h;
}

// Takes the raw slip number twice: rendering escapes it for HTML, and print_file_path makes it fit
// for a file name. The base URL is empty, so no base element is added to the page.
std::string print_offline_slip(const std::string& slip_no, const Json& payload, const Json& session,
                               const Json& settings, FileOpener& opener) {
  const std::string page =
      inject_page_script(render_offline_slip(slip_no, payload, session, settings), "",
                         /*autoprint=*/true);
  const std::string file = print_file_path(slip_no);
  try {
    write_page_file(file, page);
  } catch (const std::exception& e) {
    throw PrintError(std::string("Could not write the slip: ") + e.what());
  }
  // Opening is handled apart from writing so that the operator learns which step failed. When it
  // fails, the page already written stays on disk.
  try {
    opener.open(file);
  } catch (const std::exception& e) {
    throw PrintError(std::string("Could not open the slip: ") + e.what());
  }
  return file;
}

}  // namespace kova
