#include "dev_client.h"

#include <httplib.h>

#include <QUuid>

#include "rules/pricing.h"

namespace kova::test {

DevClient::DevClient(int port, double read_timeout_s)
    : _client(std::make_unique<httplib::Client>("127.0.0.1", port)) {
  _client->set_connection_timeout(5);
  // Splits fractional seconds for the two-part timeout: 2.5 becomes 2500000 microseconds, then 2
  // seconds and 500000 microseconds.
  const auto usec = static_cast<long>(read_timeout_s * 1e6);
  _client->set_read_timeout(usec / 1000000, usec % 1000000);
  _client->set_keep_alive(true);
}

// Defined here because the header only declares httplib::Client, and unique_ptr needs the full
// type to delete it.
DevClient::~DevClient() = default;

std::string DevClient::_cookie_header() const {
  std::string out;
  for (const auto& [k, v] : _cookies) out += (out.empty() ? "" : "; ") + k + "=" + v;
  return out;
}

// The pointer must be to an httplib::Result; void keeps that type out of the header. Without a
// response the Reply keeps status 0 and the cookies stay as they were.
Reply DevClient::_finish(void* raw) {
  auto& result = *static_cast<httplib::Result*>(raw);
  Reply r;
  if (!result) return r;
  r.status = result->status;
  r.text = result->body;
  r.location = result->get_header_value("Location");
  r.content_type = result->get_header_value("Content-Type");
  for (size_t i = 0; i < result->get_header_value_count("Set-Cookie"); ++i) {
    const std::string c = result->get_header_value("Set-Cookie", i);
    // Keeps the name and value and drops the attributes: in "csrftoken=abc; Path=/" eq is 9 and
    // end is 13, so the value is the 3 characters from position 10.
    const size_t eq = c.find('=');
    const size_t end = c.find(';');
    if (eq != std::string::npos)
      _cookies[c.substr(0, eq)] = c.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
  }
  // Parsing without exceptions lets an HTML or empty reply through with a null body, while text
  // keeps the raw content.
  r.body = Json::parse(r.text, nullptr, false);
  if (r.body.is_discarded()) r.body = nullptr;
  return r;
}

Reply DevClient::get(const std::string& path) {
  httplib::Headers h{{"Cookie", _cookie_header()}, {"Accept", "application/json"}};
  auto res = _client->Get(path.c_str(), h);
  return _finish(&res);
}

Reply DevClient::post_raw(const std::string& path, const std::string& body,
                          const std::string& type) {
  httplib::Headers h{{"Cookie", _cookie_header()}};
  if (!_csrf_header.empty()) {
    h.emplace("X-CSRFToken", _csrf_header);
  } else if (_cookies.count("csrftoken")) {
    h.emplace("X-CSRFToken", _cookies.at("csrftoken"));
  }
  auto res = _client->Post(path.c_str(), h, body, type.c_str());
  return _finish(&res);
}

Reply DevClient::post(const std::string& path, const Json& body) {
  return post_raw(path, body.dump());
}

Reply DevClient::login(const std::string& user, int branch_id, int sub_tenant_id) {
  if (!_cookies.count("csrftoken")) get(api("ping"));
  Json body = {{"username", user}, {"password", "demo"}};
  // A zero id is left out of the request, not sent as 0.
  if (branch_id) body["branch_id"] = branch_id;
  if (sub_tenant_id) body["sub_tenant_id"] = sub_tenant_id;
  return post(api("session/login"), body);
}

Json priced_sale(const Json& products, const Json& quantities, const std::string& saletype) {
  Json items = Json::array();
  for (size_t i = 0; i < products.size(); ++i) {
    const Json& p = products[i];
    Json item = {{"id", p["id"]},     {"code", p["code"]},
                 {"name", p["name"]}, {"qty", quantities[i]},
                 {"pcs", 0},          {"bonus", 0},
                 {"bags_qty", 0},     {"price", p["price"]},
                 {"gst", p["gst"]},   {"f_tax", p["f_tax"]},
                 {"disc", p["disc"]}, {"to", 0},
                 {"extra_disc", 0},   {"p_per_pack", p["p_per_pack"]}};
    const LineResult line =
        calculate_line(item["price"], item["qty"], 0, 0, item["p_per_pack"], item["disc"], 0, 0,
                       item["gst"], item["f_tax"], p["fbr_sale_type"], p["minimum_rate_lock"]);
    // The discount and total come from the pricing rules and must be stored before
    // calculate_invoice reads the items.
    item["disc"] = line.disc_percent;
    item["total"] = line.total;
    item["line_uid"] = new_txn_id();
    items.push_back(item);
  }
  const InvoiceTotals t = calculate_invoice(items);
  return {{"saletype", saletype},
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

std::string new_txn_id() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

}  // namespace kova::test
