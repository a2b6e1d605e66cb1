// An invoice taken back from one of the till's own copies (the draft after a power cut, a
// queued invoice being edited, a parked invoice) must show exactly the totals it showed
// before, price later edits the same way, and reach the server as the same sale.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QTemporaryDir>
#include <chrono>
#include <mutex>
#include <thread>

#include "api/api_client.h"
#include "core/clock.h"
#include "core/draft_store.h"
#include "core/invoice_document.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "live_server.h"
#include "support/devserver_process.h"

namespace kova {
namespace {

const Json SETTINGS = {{"show_gst", true}};

// A Third Schedule line (GST waived: 100, not 117), a line at the standard rate (117) and
// a discounted line guarded by a minimum rate (98; a 10 % discount would go below 95).
InvoiceDocument invoice_on_screen() {
  InvoiceDocument doc(SETTINGS);
  doc.reset("cash", "2025-09-04");
  doc.add_product({{"prod_id", 21},
                   {"code", "THIRD"},
                   {"name", "Juice"},
                   {"price", 100},
                   {"gst", 17},
                   {"fbr_sale_type", "3rd Schedule Goods"},
                   {"fbr_mrp", 120},
                   {"present_stock", 50}});
  doc.add_product({{"prod_id", 22},
                   {"code", "STD"},
                   {"name", "Soap"},
                   {"price", 100},
                   {"gst", 17},
                   {"fbr_sale_type", "Goods at standard rate (default)"},
                   {"present_stock", 50}});
  doc.add_product({{"prod_id", 23},
                   {"code", "LOCK"},
                   {"name", "Tea"},
                   {"price", 100},
                   {"disc", 2},
                   {"minimum_rate_lock", 95},
                   {"present_stock", 50}});
  doc.cash_customer_name = "Walk-in";
  return doc;
}

InvoiceRow& row_with_code(InvoiceDocument& doc, const std::string& code) {
  for (InvoiceRow& row : doc.rows) {
    if (row.code == code) return row;
  }
  throw std::runtime_error("no row " + code);
}

// Same lines, same totals, the same sale for the server, and the rate lock still guards
// the line when the operator types a deeper discount after the reload.
void expect_as_on_screen(InvoiceDocument& shown, InvoiceDocument& loaded) {
  ASSERT_EQ(shown.totals.grand_total, 315);
  EXPECT_EQ(loaded.totals.grand_total, shown.totals.grand_total);
  EXPECT_EQ(loaded.totals.sub_total, shown.totals.sub_total);
  ASSERT_EQ(loaded.rows.size(), shown.rows.size());
  for (std::size_t i = 0; i < shown.rows.size(); ++i) {
    SCOPED_TRACE(shown.rows[i].code);
    EXPECT_EQ(loaded.rows[i].total, shown.rows[i].total);
  }
  EXPECT_EQ(loaded.to_payload(), shown.to_payload());

  row_with_code(shown, "LOCK").disc = 10;
  row_with_code(loaded, "LOCK").disc = 10;
  shown.recalc();
  loaded.recalc();
  EXPECT_EQ(row_with_code(loaded, "LOCK").total, 100.0);
  EXPECT_TRUE(row_with_code(loaded, "LOCK").discount_reset);
  EXPECT_EQ(loaded.to_payload(), shown.to_payload());
}

class InvoiceReload : public ::testing::Test {
 protected:
  ManualClock clock{QDateTime(QDate(2025, 9, 4), QTime(15, 7, 9))};
  ScopedClock use_clock{clock};
  QTemporaryDir dir;
  InvoiceDocument shown = invoice_on_screen();
  InvoiceDocument loaded{SETTINGS};
};

TEST_F(InvoiceReload, DraftRestoredAfterAPowerCutKeepsItsTotals) {
  DraftStore store(dir.path().toStdString());
  ASSERT_TRUE(store.save(shown.to_stored_payload()));
  const std::optional<Json> record = DraftStore(dir.path().toStdString()).load();
  ASSERT_TRUE(record.has_value());
  loaded.load_payload((*record)["sale"]);
  expect_as_on_screen(shown, loaded);
}

// A loopback sales server that takes every sale and remembers what it was sent.
class RecordingServer {
 public:
  RecordingServer() {
    _server.Post(R"(.*/invoice/save/?)",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard<std::mutex> guard(_lock);
                   _saved.push_back(Json::parse(req.body, nullptr, false));
                   res.set_content(R"({"ok":true,"data":{"invoice_no":501,"replayed":false}})",
                                   "application/json");
                 });
    _server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok":true,"data":{}})", "application/json");
    });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~RecordingServer() {
    _server.stop();
    _thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  std::vector<Json> saved() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _saved;
  }

 private:
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _lock;
  std::vector<Json> _saved;
};

TEST_F(InvoiceReload, QueuedInvoiceEditedAndSentKeepsItsTotalsAndItsSale) {
  RecordingServer server;
  ApiClient client(server.url(), 2, 5);
  Outbox box(dir.path().toStdString());
  ASSERT_TRUE(box.open());
  OfflineController ctl(client, box, "A");

  const auto queued = ctl.queue_invoice(shown.to_stored_payload(), shown.tx());
  const std::optional<OutboxRow> row = box.get(queued.first);
  ASSERT_TRUE(row.has_value());
  loaded.load_payload(row->payload);
  expect_as_on_screen(shown, loaded);

  // The edited invoice goes back into the queue and then to the server.
  ASSERT_TRUE(ctl.update_queued(queued.first, loaded.to_stored_payload()));
  EXPECT_EQ(ctl.sync_one(queued.first).sent, 1);
  const std::vector<Json> saved = server.saved();
  ASSERT_EQ(saved.size(), 1u);
  Json sent = saved[0]["sale"];
  EXPECT_EQ(sent["offline_no"], queued.second);
  EXPECT_EQ(sent["terminal"], "A");
  for (const char* key : {"offline_no", "terminal", "sold_at"}) sent.erase(key);
  Json expected = shown.to_payload();
  expected.erase("sold_at");
  EXPECT_EQ(sent, expected);  // no item carries the till's own pricing state
}

TEST_F(InvoiceReload, ParkedInvoiceTakenBackKeepsItsTotals) {
  test::DevServerOptions options;
  options.seed_products = 5;
  options.seed_customers = 1;
  test::DevServer server(options);
  auto client = test::signed_in_client(server);

  client->temp_save(shown.to_stored_payload(), shown.tx(), 0, "Walk-in");
  const Json parked = client->temp_list(shown.tx());
  ASSERT_EQ(parked["results"].size(), 1u);
  const Json taken = client->temp_get(parked["results"][0]["id"].get<long long>());
  loaded.load_payload(taken.value("sale", Json::object()));
  expect_as_on_screen(shown, loaded);
}

TEST(InvoiceStoredPayload, AddsOnlyThePricingStateToEachItem) {
  ManualClock clock{QDateTime(QDate(2025, 9, 4), QTime(15, 7, 9))};
  ScopedClock use_clock{clock};
  InvoiceDocument doc = invoice_on_screen();
  const Json stored = doc.to_stored_payload();
  EXPECT_EQ(stored["products"][0]["fbr_sale_type"], "3rd Schedule Goods");
  EXPECT_EQ(stored["products"][2]["minimum_rate_lock"], 95.0);
  EXPECT_EQ(server_payload_of(stored), doc.to_payload());
  EXPECT_EQ(server_payload_of(doc.to_payload()), doc.to_payload());
}

}  // namespace
}  // namespace kova
