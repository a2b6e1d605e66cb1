/*
 * Runs the demo sales server for the outbox tests and steers it. Construction asks the main port
 * for the control port, then loads the products from which sale later builds its lines. Commands
 * and the invoice list travel through one helper to the control port, which is looked up again
 * after each restart. Failed requests and missing start data end in exceptions, so a broken set-up
 * is not mistaken for a test result.
 */
#include "offline_test_server.h"

#include <stdexcept>

#include "rules/pricing.h"

namespace kova::test {
namespace {

DevServerOptions _faulty(int seed_products) {
  DevServerOptions o;
  o.seed_products = seed_products;
  o.seed_customers = 5;
  o.enable_faults = true;
  return o;
}

// Takes the content out of a reply wrapped in a data field; other replies pass through whole.
Json _data(const Json& reply) {
  if (reply.is_object() && reply.contains("data")) return reply["data"];
  return reply;
}

}  // namespace

OfflineTestServer::OfflineTestServer(int seed_products) : _server(_faulty(seed_products)) {
  _find_control_port();
  auto c = client(20, 5);
  const Json page = c->sync_products(0, seed_products);
  for (const Json& p : page.value("results", Json::array())) _products.push_back(p);
  // sale takes an index modulo the number of products, so an empty list must not get past this
  // point.
  if (_products.empty()) throw std::runtime_error("the demo server has no products");
}

void OfflineTestServer::_find_control_port() {
  const Json state = _send("GET", url() + "/__control__/", nullptr);
  _control_port = state.value("control_port", 0);
  if (_control_port <= 0) throw std::runtime_error("the demo server named no control port");
}

void OfflineTestServer::restart() {
  _server.restart();
  _find_control_port();
}

std::unique_ptr<ApiClient> OfflineTestServer::client(double request_timeout,
                                                     double connect_timeout) {
  auto c = std::make_unique<ApiClient>(url(), connect_timeout, request_timeout);
  c->login("demo", "demo", 0, 0, /*interactive=*/false);
  return c;
}

Json OfflineTestServer::_send(const std::string& method, const std::string& full_url,
                              const Json& body) {
  HttpRequest r;
  r.method = method;
  r.url = full_url;
  r.server_url = full_url;
  r.connect_timeout = 5;
  r.request_timeout = 30;
  r.headers = {{"Accept", "application/json"}};
  // Null means no body at all. An empty object is still sent, which is how a test reads the
  // switches without changing them.
  if (!body.is_null()) {
    r.has_body = true;
    r.body = body.dump();
    r.content_type = "application/json";
  }
  const HttpReply reply = _transport.send(r);
  // Parsing without exceptions lets a page that is not JSON reach the error below, which quotes
  // its status and text.
  const Json j = Json::parse(reply.body, nullptr, false);
  if (reply.status != 200 || j.is_discarded()) {
    throw std::runtime_error("control " + full_url + " answered " + std::to_string(reply.status) +
                             ": " + reply.body);
  }
  return _data(j);
}

Json OfflineTestServer::control(const Json& command) {
  return _send("POST", "http://127.0.0.1:" + std::to_string(_control_port) + "/__control__/",
               command);
}

Json OfflineTestServer::invoices() {
  Json j =
      _send("GET", "http://127.0.0.1:" + std::to_string(_control_port) + "/__control__/invoices/",
            nullptr);
  // Accepts a bare list or one wrapped in invoices, in results, or in both.
  if (j.is_object() && j.contains("invoices")) j = j["invoices"];
  if (j.is_object() && j.contains("results")) j = j["results"];
  return j;
}

// The same n always gives the same sale. With 20 products, n = 5 gives two lines: products 35 % 20
// = 15 and 38 % 20 = 18, in quantities 3 and 1.
Json OfflineTestServer::sale(int n) const {
  Json rows = Json::array();
  const int lines = 1 + n % 2;
  for (int k = 0; k < lines; ++k) {
    const Json& p = _products[static_cast<size_t>(n * 7 + k * 3) % _products.size()];
    const int qty = 1 + (n + k) % 3;
    const double price = price_for_rate(p, "local_sale", false, qty);
    const LineResult line =
        calculate_line(price, qty, 0, 0, 1, 0, 0, 0, 0, 0, p.value("fbr_sale_type", Json("")),
                       p.value("minimum_rate_lock", Json(0)));
    Json row = {{"id", p.value("prod_id", Json(0))},
                {"code", p.value("code", Json(""))},
                {"name", p.value("name", Json(""))},
                {"qty", qty},
                {"price", price},
                {"total", line.total}};
    rows.push_back(line_to_payload(row));
  }
  // Totals come from the very rows that are sent, so header and lines agree.
  const InvoiceTotals totals = calculate_invoice(rows);
  return Json{{"saletype", "cash"},
              {"saledate", ""},
              {"cash_customer_name", "Walk-in " + std::to_string(n)},
              {"products", rows},
              {"sub_total", totals.sub_total},
              {"grand_total", totals.grand_total},
              {"received_amount", totals.grand_total}};
}

}  // namespace kova::test
