// A seeded soak of restaurant work on several dining tables while the demo server goes
// down and up, holds replies past the till's time-out and drops replies after it has
// committed, while the waiter sometimes opens another table before an answer is back. At the
// end the server's orders, kitchen batches and settlements, and the kitchen tickets that
// reached the printer, match what the screen did, each exactly once. It runs against a
// server that names the till's reference on every order, and against one that keeps none
// (an order is then known by its number only).
// KOVA_SOAK_SEED picks the run (default 1); KOVA_SOAK_ACTIONS its length (default 120).
// A failure names its seed, and that seed plays the same run again. The steps stop early,
// with a note, once they have taken SOAK_SECONDS (a machine far slower than usual).
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "core/settings.h"
#include "kitchen_printer.h"
#include "restaurant/restaurant_cart.h"
#include "window_fixture.h"

using kova::Json;
using kova::test::KitchenPrinter;
using kova::test::RestaurantScreen;
using kova::test::wait_until;

namespace {

constexpr int SOAK_SECONDS = 200;

struct ModelOrder {
  std::string local_ref;
  std::map<long long, double> qty;      // product -> quantity on the bill
  std::map<long long, double> kitchen;  // product -> quantity the kitchen has had
  bool settled = false;
};

class RestaurantSoak : public RestaurantScreen {
 protected:
  void SetUp() override {
    // Each run on a server of its own: another run's orders and seated tables would count.
    TearDownTestSuite();
    SetUpTestSuite();
    RestaurantScreen::SetUp();
    // A till that gives up on a reply after one second.
    repository.reset();
    client = std::make_unique<kova::ApiClient>(_server->url(), 1, 1);
    client->login("demo", "demo", 0, 0, false);
    repository = std::make_unique<kova::Repository>(*client, cache.get());
    repository->bootstrap();
    api = std::make_unique<kova::RestaurantApi>(*client);
  }
  void TearDown() override {
    control({{"down", false}});
    control({{"clear", true}});
    RestaurantScreen::TearDown();
  }

  // Control requests go to the control port, which answers while the main port is down.
  Json control(const Json& command) {
    kova::HttpTransport transport;
    kova::HttpRequest request;
    request.method = "POST";
    request.url = (_control.empty() ? _server->url() : _control) + "/__control__/";
    request.has_body = true;
    request.body = command.dump();
    request.content_type = "application/json";
    const auto reply = transport.send(request);
    EXPECT_EQ(reply.status, 200) << reply.body;
    Json body = Json::parse(reply.body, nullptr, false);
    const Json data = body.contains("data") ? body["data"] : body;
    if (data.contains("control_port"))
      _control = "http://127.0.0.1:" + std::to_string(data["control_port"].get<int>());
    return data;
  }
  Json server_orders() {
    kova::HttpTransport transport;
    kova::HttpRequest request;
    request.method = "GET";
    request.url = _server->url() + "/__control__/orders/";
    const auto reply = transport.send(request);
    EXPECT_EQ(reply.status, 200);
    return Json::parse(reply.body)["data"]["orders"];
  }

  std::string _control;
};

// Ticket lines "Name   x Q" of every slip, per order identity ("Order #N" or "Ref: ...").
std::map<std::string, std::map<std::string, double>> ticket_lines(
    const std::vector<std::string>& slips) {
  std::map<std::string, std::map<std::string, double>> out;
  for (const std::string& slip : slips) {
    if (slip.find("KOT") == std::string::npos) continue;
    std::istringstream in(slip);
    std::string line, who;
    bool items = false;
    int rules = 0;
    while (std::getline(in, line)) {
      const auto first = line.find_first_not_of(' ');
      const std::string t = first == std::string::npos ? "" : line.substr(first);
      if (t.rfind("Order #", 0) == 0 || t.rfind("Ref: ", 0) == 0)
        who = t.substr(0, t.find_last_not_of(' ') + 1);
      if (!t.empty() && t.find_first_not_of('-') == std::string::npos) {
        ++rules;
        items = rules == 2;
        continue;
      }
      if (!items) continue;
      const auto x = line.rfind(" x ");
      if (x == std::string::npos) continue;
      std::string name = line.substr(0, x);
      name = name.substr(0, name.find_last_not_of(' ') + 1);
      out[who][name] += std::stod(line.substr(x + 3));
    }
  }
  return out;
}

}  // namespace

class RestaurantSoakRun : public RestaurantSoak, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(ServerReferences, RestaurantSoakRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Kept" : "Ignored";
                         });

TEST_P(RestaurantSoakRun, OfflineAndFlakyWorkReachesTheServerExactlyOnce) {
  const bool server_keeps_refs = GetParam();
  const auto server_switches = [&] {
    if (!server_keeps_refs) control({{"ignore_client_ref", true}});
  };
  server_switches();
  const unsigned seed =
      qEnvironmentVariableIsSet("KOVA_SOAK_SEED") ? qgetenv("KOVA_SOAK_SEED").toUInt() : 1u;
  const int actions =
      qEnvironmentVariableIsSet("KOVA_SOAK_ACTIONS") ? qgetenv("KOVA_SOAK_ACTIONS").toInt() : 120;
  SCOPED_TRACE("KOVA_SOAK_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  auto roll = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

  KitchenPrinter kitchen;
  kova::Settings s = kova::Settings::load();
  s["printer_type"] = "network";
  s["printer_address"] = kitchen.address();
  ASSERT_TRUE(s.save());

  // Products with names that tell apart on a ticket.
  std::vector<Json> menu;
  std::map<std::string, long long> by_ticket_name;
  const Json cards = api->search_products("", 0, 150)["cards"];
  for (const Json& p : cards) {
    const std::string name = p["name"].get<std::string>();
    if (name.size() > 24 || by_ticket_name.count(name)) continue;
    by_ticket_name[name] = p["id"].get<long long>();
    menu.push_back(p);
    if (menu.size() == 12) break;
  }
  ASSERT_GE(menu.size(), 6u);

  auto& w = open();
  const std::vector<QString> tables = {"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"};
  std::map<QString, int> open_on;  // table -> index into orders
  std::vector<ModelOrder> orders;
  bool down = false;
  int queued_seen = 0, screenshot_done = 0, switches = 0, refused_after_switch = 0;
  const QByteArray shots = qgetenv("KOVA_SCREENSHOT_DIR");

  QElapsedTimer clock;
  clock.start();
  int steps = 0;
  for (int step = 0; step < actions; ++step) {
    if (clock.elapsed() > SOAK_SECONDS * 1000) {
      std::cout << "soak seed " << seed << ": stopped after " << step << " steps (" << SOAK_SECONDS
                << " s)\n";
      break;
    }
    steps = step + 1;
    SCOPED_TRACE("step " + std::to_string(step));
    // A fault for this step.
    const int fault = roll(20);
    if (fault < 2 && !down) {
      control({{"down", true}});
      down = true;
    } else if (fault < 5 && down) {
      control({{"down", false}});
      down = false;
    } else if (fault == 5 && !down) {
      control({{"delay", {{"path", "api/order/"}, {"seconds", 1.6}, {"count", 1}}}});
    } else if (fault == 6 && !down) {
      control({{"drop", {{"path", "api/order/"}, {"count", 1}, {"only_ok", true}}}});
    }
    if (!down) {  // what the replay timer does every few seconds
      w.push_offline_actions();
      settle();
    }

    const QString table = tables[static_cast<std::size_t>(roll(static_cast<int>(tables.size())))];
    auto it = open_on.find(table);
    const bool fresh = it == open_on.end();
    w.prompts().confirm_payment = [](const Json&, const Json&) { return 1; };
    w.reset_after_open_action("dining");
    click_table(table);
    if (fresh && w.order_context().order_no > 0)
      continue;                                // the server still seats an older order there
    if (!fresh && w.cart().empty()) continue;  // the bill could not be opened right now
    ModelOrder draft = fresh ? ModelOrder{} : orders[static_cast<std::size_t>(it->second)];

    const int kind = fresh ? roll(2) : roll(4);  // 0 save, 1 KOT, 2 pre-print, 3 paid
    if (kind != 3) {
      for (int n = 1 + roll(2); n > 0; --n) {
        const Json& p = menu[static_cast<std::size_t>(roll(static_cast<int>(menu.size())))];
        const double q = 1 + roll(2);
        w.add_product_to_cart(p, q, kova::restaurant::product_rate(p), false);
        draft.qty[p["id"].get<long long>()] += q;
      }
    }
    const std::string ref = w.order_context().local_ref;
    // An order is known by its reference, or by "#number" when it has none (an order sent
    // from the screen to a server that keeps no references).
    const auto identity = [](const kova::restaurant::OrderSnapshot& snap) {
      return snap.local_ref.empty() ? "#" + std::to_string(snap.order_no) : snap.local_ref;
    };
    std::set<std::string> known_refs;
    for (const auto& snap : w.store()->order_snapshots()) known_refs.insert(identity(snap));
    if (kind == 0) button("Save (Ctrl+S)")->click();
    if (kind == 1) button("KOT (Ctrl+K)")->click();
    if (kind == 2) button("Pre-Print (Ctrl+P)")->click();
    if (kind == 3) {
      find<QLineEdit>("payment_amount")
          ->setText(QString::number(w.totals_payload()["grand_total"].get<double>(), 'f', 2));
      button("Paid (Ctrl+Enter)")->click();
    }
    // Now and then the waiter opens another table before the answer is back.
    // (Both rolls are always taken, so a seed plays the same steps however fast answers come.)
    const bool wants_switch = roll(3) == 0;
    const QString other = tables[static_cast<std::size_t>(roll(static_cast<int>(tables.size())))];
    const bool switched = kind != 3 && wants_switch && other != table && w.busy();
    if (switched) {
      ++switches;
      click_table(other);
    }
    settle();
    if (!switched && !w.cart().empty()) {  // refused: nothing of it counts
      w.reset_after_open_action("dining");
      continue;
    }
    if (draft.local_ref.empty()) draft.local_ref = ref;
    if (draft.local_ref.empty()) {  // a new order: it is the one snapshot that is new
      for (const auto& snap : w.store()->order_snapshots()) {
        const std::string r = identity(snap);
        if (r != "#0" && !known_refs.count(r)) draft.local_ref = r;
      }
      // The screen moved on before the answer: a refusal leaves nothing behind (an order
      // that did reach the server is caught by the count of orders at the end).
      if (switched && draft.local_ref.empty()) {
        ++refused_after_switch;
        continue;
      }
      ASSERT_FALSE(draft.local_ref.empty());
    }
    if (kind == 1) draft.kitchen = draft.qty;
    if (kind == 3) draft.settled = true;
    if (fresh) {
      orders.push_back(draft);
      open_on[table] = static_cast<int>(orders.size()) - 1;
    } else {
      orders[static_cast<std::size_t>(it->second)] = draft;
    }
    if (draft.settled) open_on.erase(table);
    if (window->store()->restaurant_sync_count() > 0) ++queued_seen;
    if (down && window->store()->restaurant_sync_count() > 1 && !screenshot_done &&
        !shots.isEmpty()) {
      w.grab().save(QString::fromUtf8(shots) + "/restaurant_offline_pill.png");
      screenshot_done = 1;
    }
  }

  // The server comes back for good; everything waiting goes out.
  control({{"down", false}});
  control({{"clear", true}});
  server_switches();
  for (int i = 0; i < 5 && window->store()->restaurant_unsynced_action_count() > 0; ++i) {
    w.push_offline_actions();
    settle(100);
  }
  ASSERT_TRUE(wait_until([&] { return !w.pushing_offline_actions() && !w.busy(); }));
  EXPECT_EQ(window->store()->queued_actions("pending").size(), 0u);
  EXPECT_EQ(window->store()->queued_actions("unknown").size(), 0u);
  EXPECT_EQ(window->store()->restaurant_sync_count(), 0);
  EXPECT_GT(queued_seen, 0);  // the faults did send work through the offline queue

  // Every slip the till sent has been read whole by the printer.
  std::size_t sent = 0;
  for (const char* type : {"kot", "preprint", "final"})
    sent += window->store()->print_jobs("sent", type).size();
  EXPECT_TRUE(wait_until([&] { return kitchen.slips().size() >= sent; }))
      << kitchen.slips().size() << " slips for " << sent << " sent print jobs";

  // Server side: one order per order the screen made, with its lines, batches, status. The
  // till's store says which number each of its orders got.
  std::map<long long, Json> server_by_no;
  for (const Json& o : server_orders()) server_by_no[o["header"]["order_no"].get<long long>()] = o;
  EXPECT_EQ(server_by_no.size(), orders.size()) << "an order reached the server twice or not";
  const auto tickets = ticket_lines(kitchen.slips());
  int kot_orders = 0;
  for (const ModelOrder& m : orders) {
    SCOPED_TRACE(m.local_ref);
    const bool by_number = m.local_ref[0] == '#';
    const auto snap =
        by_number ? window->store()->restaurant_order_by_no(std::stoll(m.local_ref.substr(1)))
                  : window->store()->restaurant_order_by_local_ref(m.local_ref);
    ASSERT_TRUE(snap);
    const long long no = (*snap)["order_no"].get<long long>();
    ASSERT_TRUE(server_by_no.count(no)) << "order #" << no;
    const Json& o = server_by_no[no];
    if (server_keeps_refs && !by_number) {
      EXPECT_EQ(o["header"].value("local_ref", ""), m.local_ref);
    }
    // The references its offline tickets may carry: the model's, and the one the till gave
    // an order known by number when its work was first queued.
    std::set<std::string> refs;
    if (!by_number) refs.insert(m.local_ref);
    if (const auto latest = window->store()->restaurant_order_by_no(no))
      if (!(*latest).value("local_ref", "").empty()) refs.insert((*latest)["local_ref"]);
    std::map<long long, double> items, batches;
    for (const Json& i : o["items"]) items[i["id"].get<long long>()] += i["qty"].get<double>();
    for (const Json& b : o["kot_batch_items"])
      for (const Json& i : b["items"]) batches[i["id"].get<long long>()] += i["qty"].get<double>();
    EXPECT_EQ(items, m.qty);
    EXPECT_EQ(batches, m.kitchen);
    EXPECT_EQ(o["header"]["status"], m.settled ? "settled" : "pending");
    // The kitchen's tickets for this order, under its number or its offline reference.
    std::map<long long, double> printed;
    std::set<std::string> slip_names = {"Order #" + std::to_string(no)};
    for (const std::string& r : refs) slip_names.insert("Ref: " + r.substr(0, 12));
    for (const std::string& who : slip_names) {
      auto t = tickets.find(who);
      if (t == tickets.end()) continue;
      for (const auto& [name, q] : t->second) printed[by_ticket_name[name]] += q;
    }
    EXPECT_EQ(printed, m.kitchen) << [&] {
      std::string all;
      for (const std::string& slip : kitchen.slips())
        if (slip.find(m.local_ref.substr(0, 12)) != std::string::npos ||
            slip.find("Order #" + std::to_string(o["header"]["order_no"].get<long long>()) + " ") !=
                std::string::npos)
          all += slip + "\n=====\n";
      for (const char* st : {"pending", "sent", "failed"})
        for (const auto& j : window->store()->print_jobs(st, "kot"))
          if (j.source_ref == "local:" + m.local_ref || j.order_no == o["header"]["order_no"])
            all += std::string(st) + " job " + j.payload.dump() + "\n";
      for (const char* st : {"sent", "unknown", "pending"})
        for (const auto& a : window->store()->queued_actions(st))
          if (a.payload["local_ref"] == m.local_ref)
            all += std::string(st) + " action " + a.action + " " + a.payload["items"].dump() + "\n";
      all += o.dump() + "\n";
      return all;
    }();
    kot_orders += m.kitchen.empty() ? 0 : 1;
  }
  std::cout << "soak seed " << seed << (server_keeps_refs ? "" : " (no references)") << ": "
            << steps << " steps, " << orders.size() << " orders, " << kot_orders
            << " sent to the kitchen, " << kitchen.slips().size() << " slips, " << switches
            << " tables opened while an answer was out (" << refused_after_switch
            << " of those actions refused)\n";
}
