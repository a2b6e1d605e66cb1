// Pushing, settling and numbering against the demo sales server.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "core/offline_controller.h"
#include "core/outbox.h"
#include "offline_test_server.h"

namespace kova {
namespace {

// One server serves the whole suite, while each test has its own folder, outbox and client.
// Invoices stay on the server from test to test, so checks must filter by their own ids or slips.
// Terminal codes matter for the same reason: another test using N or R would shift the numbers the
// numbering tests rely on.
class OfflineSyncTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new test::OfflineTestServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // A fault rule left unused by the previous test would hit this one. It also has to come before
    // client(), which logs in and needs the server up.
    server->control({{"clear", true}, {"down", false}});
    ASSERT_TRUE(box.open());
    client = server->client();
  }

  // Invoices on the server for one transaction id.
  std::vector<Json> on_server(const std::string& txn) {
    std::vector<Json> out;
    for (const Json& inv : server->invoices()) {
      if (inv.value("client_txn_id", "") == txn) out.push_back(inv);
    }
    return out;
  }

  static test::OfflineTestServer* server;
  // Static because GoogleTest builds a new fixture object for each test; an ordinary member would
  // start again from sale 0.
  static int next_sale;
  QTemporaryDir dir;
  // Must stay below dir: members are built in order, and this one reads the folder's path. In
  // reverse order, the outbox is also gone before the folder is deleted.
  Outbox box{dir.path().toStdString()};
  std::unique_ptr<ApiClient> client;
};
test::OfflineTestServer* OfflineSyncTest::server = nullptr;
int OfflineSyncTest::next_sale = 0;

TEST_F(OfflineSyncTest, ARowWithNoTimelyReplyNeedsCheckingAndTheRestStillGo) {
  OfflineController ctl(*client, box, "P");
  std::vector<std::string> txns;
  for (int i = 0; i < 3; ++i)
    txns.push_back(ctl.queue_invoice(server->sale(next_sale++), "sale").first);
  // The second save is answered only after the client has stopped waiting.
  const PushResult r = ctl.push([&](int index, int, const std::string& message) {
    if (index == 2 && message.rfind("Sending", 0) == 0) {
      server->control({{"delay", {{"path", "invoice/save"}, {"seconds", 2.5}, {"count", 1}}}});
    }
  });
  EXPECT_EQ(r.summary(), "2 sent, 1 need checking.");
  EXPECT_EQ(box.get(txns[0]).value().status, "sent");
  const OutboxRow unknown = box.get(txns[1]).value();
  EXPECT_EQ(unknown.status, "unknown");
  EXPECT_EQ(unknown.attempts, 1);
  EXPECT_EQ(unknown.last_error, "The server took too long to reply.");
  EXPECT_EQ(box.get(txns[2]).value().status, "sent");

  // The late save did land: settling finds it and sends nothing.
  const SettleResult s = ctl.settle_unknown();
  EXPECT_EQ(s.summary(), "1 already on the server, 0 put back in the queue.");
  const auto landed = on_server(txns[1]);
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(box.get(txns[1]).value().invoice_no, landed[0]["invoice_no"]);
  EXPECT_EQ(landed[0]["offline_no"], box.get(txns[1]).value().offline_no);
}

TEST_F(OfflineSyncTest, SyncOneOfAnUnknownRowTheServerHasSendsNothing) {
  OfflineController ctl(*client, box, "P");
  const auto [txn, slip] = ctl.queue_invoice(server->sale(next_sale++), "sale");
  ASSERT_EQ(ctl.push().sent, 1);
  const auto number = box.get(txn).value().invoice_no;
  // Pretend the reply had been lost: the row is unresolved although the server has it.
  ASSERT_TRUE(box.mark_unknown(txn, "The server took too long to reply."));
  // A save would now meet an error page and leave the rule used up.
  server->control({{"error_pages", {{"path", "invoice/save"}, {"status", 500}, {"count", 1}}}});
  const PushResult r = ctl.sync_one(txn);
  EXPECT_EQ(r.sent, 1);
  EXPECT_EQ(box.get(txn).value().status, "sent");
  EXPECT_EQ(box.get(txn).value().invoice_no, number);
  EXPECT_EQ(server->control(Json::object())["error_pages"].size(), 1u);
  EXPECT_EQ(on_server(txn).size(), 1u);
  EXPECT_EQ(ctl.sync_one(txn).summary(), "Nothing waiting to send.");
}

TEST_F(OfflineSyncTest, RefusedAndGatewayFailuresAreToldApart) {
  OfflineController ctl(*client, box, "P");
  const auto refused = ctl.queue_invoice(server->sale(next_sale++), "sale").first;
  const auto gateway = ctl.queue_invoice(server->sale(next_sale++), "sale").first;
  Json bad = server->sale(next_sale++);
  bad["grand_total"] = 1;  // does not add up: the server refuses it
  const auto invalid = ctl.queue_invoice(bad, "sale").first;
  server->control({{"error_pages", {{"path", "invoice/save"}, {"status", 500}, {"count", 1}}}});
  server->control({{"error_pages", {{"path", "invoice/save"}, {"status", 504}, {"count", 1}}}});
  const PushResult r = ctl.push();
  EXPECT_EQ(r.summary(), "0 sent, 1 need checking, 2 rejected.");
  EXPECT_EQ(box.get(refused).value().status, "failed");
  EXPECT_EQ(box.get(refused).value().last_error, "Unexpected reply from the server (HTTP 500).");
  EXPECT_EQ(box.get(gateway).value().status, "unknown");
  EXPECT_EQ(box.get(invalid).value().status, "failed");
  EXPECT_NE(box.get(invalid).value().last_error.find("Grand total"), std::string::npos);

  // push and sync_all leave rejected rows alone; only the operator's retry sends them.
  const PushResult all = ctl.sync_all();
  // The error page came from the gateway before the server saw the sale: back in the
  // queue, then sent.
  EXPECT_EQ(all.summary(), "1 sent.");
  EXPECT_EQ(box.get(gateway).value().status, "sent");
  EXPECT_EQ(box.get(refused).value().status, "failed");
  const PushResult retried = ctl.sync_one(refused);
  EXPECT_EQ(retried.sent, 1);
  EXPECT_EQ(box.get(refused).value().attempts, 1);
  EXPECT_EQ(ctl.sync_one(invalid).failed, 1);
  EXPECT_EQ(box.get(invalid).value().attempts, 2);
}

TEST_F(OfflineSyncTest, SyncAllSettlesFirstThenPushesTheQueueInOrder) {
  OfflineController ctl(*client, box, "P");
  std::vector<std::string> txns;
  for (int i = 0; i < 4; ++i)
    txns.push_back(ctl.queue_invoice(server->sale(next_sale++), "sale").first);
  ASSERT_EQ(ctl.push({}, 1).sent, 1);
  ASSERT_TRUE(box.mark_unknown(txns[0], "lost reply"));  // on the server
  ASSERT_TRUE(box.mark_unknown(txns[1], "lost reply"));  // never sent
  std::vector<std::string> messages;
  const PushResult r = ctl.sync_all([&](int i, int n, const std::string& m) {
    messages.push_back(std::to_string(i) + "/" + std::to_string(n) + " " + m);
  });
  EXPECT_EQ(r.queued, 4);
  EXPECT_EQ(r.sent, 4);
  EXPECT_EQ(r.summary(), "4 sent.");
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0], "0/0 Checking 1 of 2\u2026");
  EXPECT_EQ(messages[1], "0/0 Checking 2 of 2\u2026");
  std::set<long long> numbers;
  for (const auto& t : txns) {
    ASSERT_EQ(on_server(t).size(), 1u);
    numbers.insert(box.get(t).value().invoice_no);
  }
  EXPECT_EQ(numbers.size(), 4u);
}

TEST_F(OfflineSyncTest, NumbersTakeTheServersHistoryIntoAccount) {
  // The server has seen slips up to 11 for terminal N today.
  QTemporaryDir first_dir;
  Outbox first(first_dir.path().toStdString());
  ASSERT_TRUE(first.open());
  OfflineController seeded(*client, first, "N");
  // The slip number is passed in, which sets the server's history for this terminal to 11 without
  // queueing eleven sales.
  seeded.queue_invoice(server->sale(next_sale++), "sale", {}, build_slip_no("N", 11));
  ASSERT_EQ(seeded.push().sent, 1);

  // A reinstalled till with an empty outbox continues after the server's numbers.
  OfflineController reinstalled(*client, box, "N");
  EXPECT_EQ(reinstalled.next_slip_no(), build_slip_no("N", 12));

  // A till whose outbox knows more than the server follows its outbox.
  QTemporaryDir third_dir;
  Outbox third(third_dir.path().toStdString());
  ASSERT_TRUE(third.open());
  // Written straight to the outbox and never pushed, so only this till knows of slip 30.
  ASSERT_TRUE(
      third.enqueue("local-only", build_slip_no("N", 30), "N", "sale", "cash", Json::object()));
  OfflineController ahead(*client, third, "N");
  // The higher of the two histories counts: the outbox has 30 and the server 11, so the next
  // number is 31.
  EXPECT_EQ(ahead.prime_sequence(), 31);
}

TEST_F(OfflineSyncTest, AReinstalledTillNeverReissuesANumberTheServerSaw) {
  std::set<std::string> seen;
  for (int install = 0; install < 3; ++install) {
    // The folder goes away at the end of each pass, and with it all the till knew of its earlier
    // numbers.
    QTemporaryDir fresh;
    Outbox outbox(fresh.path().toStdString());
    ASSERT_TRUE(outbox.open());
    OfflineController ctl(*client, outbox, "R");
    for (int i = 0; i < 3; ++i) {
      const auto slip = ctl.queue_invoice(server->sale(next_sale++), "sale").second;
      EXPECT_TRUE(seen.insert(slip).second) << slip << " issued again after a reinstall";
    }
    // The push has to succeed before the next pass: the server's copy is the only record of these
    // slips that outlives the outbox.
    ASSERT_EQ(ctl.push().sent, 3);
  }
}

TEST_F(OfflineSyncTest, TwoTerminalsNeverIssueTheSameSlip) {
  QTemporaryDir other_dir;
  Outbox other(other_dir.path().toStdString());
  ASSERT_TRUE(other.open());
  auto other_client = server->client();
  // The terminal code is part of the slip, so both tills can count from the same number without
  // meeting, although neither sees the other's outbox.
  OfflineController a(*client, box, "T1");
  OfflineController b(*other_client, other, "T2");
  std::set<std::string> slips;
  for (int i = 0; i < 20; ++i) {
    for (OfflineController* c : {&a, &b}) {
      const auto slip = c->queue_invoice(server->sale(next_sale++), "sale").second;
      EXPECT_TRUE(slips.insert(slip).second) << slip;
    }
  }
  EXPECT_EQ(a.push().sent, 20);
  EXPECT_EQ(b.push().sent, 20);
  // This local set hides the fixture's method of the same name.
  std::set<std::string> on_server;
  for (const Json& inv : server->invoices()) {
    const std::string slip = inv.value("offline_no", "");
    // The list also holds invoices from other tests, which must not count here.
    if (slips.count(slip)) {
      EXPECT_TRUE(on_server.insert(slip).second) << slip << " twice on the server";
    }
  }
  // 2 tills with 20 sales each. The insert check above catches a slip saved twice, this one a slip
  // that never arrived.
  EXPECT_EQ(on_server.size(), 40u);
}

}  // namespace
}  // namespace kova
