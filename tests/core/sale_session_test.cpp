/*
 * Checks how a sale is carried through a failed save and a restart. The first two tests call the
 * pure decision functions: after_failure picks the next step from the error and the state of the
 * session, and must_ask_before_resend compares a payload with the fingerprint kept from the first
 * send. The store tests then write sessions to a temporary folder and read them back, expecting
 * unfinished sales to return whole and damaged files to yield an empty list.
 */
#include "core/sale_session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "api/errors.h"
#include "core/sale_session_store.h"

namespace kova {
namespace {

// The session agrees with itself: the stored payload equals the payload and the fingerprint is
// computed from it. The customer hands over 2000 for 1795. Stage, attempts and editing stay at
// their defaults so that a test can set just what it is about.
SaleSession cash_sale() {
  SaleSession s;
  s.id = 3;
  s.started_at = "14:03";
  s.payload = {
      {"saletype", "cash"}, {"products", Json::array({{{"code", "P101"}}})}, {"grand_total", 1795}};
  s.stored_payload = s.payload;
  s.client_txn_id = "0b6d6c8e-1111-4d1e-9c3e-5a0f0e7e0001";
  s.fingerprint = payload_fingerprint(s.payload);
  s.lines = 1;
  s.grand_total = 1795;
  s.received = 2000;
  return s;
}

TEST(SaleSession, WhatFollowsAFailedSaveDependsOnTheErrorAndOnWhetherTheOutboxMayTakeIt) {
  struct Case {
    const char* name;
    // An exception_ptr lets unrelated exception types share one table, and after_failure has to
    // find out the type itself.
    std::exception_ptr error;
    int attempts;
    bool editing;
    const char* saletype;
    long long ref;
    AfterFailure expected;
  } const cases[] = {
      {"unreachable cash sale", std::make_exception_ptr(OfflineError()), 1, false, "cash", 0,
       AfterFailure::QUEUE},
      {"unreachable edit of a saved invoice", std::make_exception_ptr(OfflineError()), 1, true,
       "cash", 0, AfterFailure::WAIT_FOR_SERVER},
      {"unreachable return against an invoice", std::make_exception_ptr(OfflineError()), 1, false,
       "cash_return", 55, AfterFailure::WAIT_FOR_SERVER},
      {"first read time-out", std::make_exception_ptr(ApiError("slow", "timeout")), 1, false,
       "cash", 0, AfterFailure::RETRY},
      {"second read time-out", std::make_exception_ptr(ApiError("slow", "timeout")), 2, false,
       "credit", 0, AfterFailure::QUEUE},
      {"gateway page after retries",
       std::make_exception_ptr(ApiError("Bad gateway", "bad_response", 502)), 2, true, "cash", 0,
       AfterFailure::WAIT_FOR_SERVER},
      {"possible duplicate", std::make_exception_ptr(ApiError("Looks alike", "possible_duplicate")),
       1, false, "cash", 0, AfterFailure::ASK_DUPLICATE},
      {"refusal", std::make_exception_ptr(ApiError("Stock is short", "validation_failed", 400)), 1,
       false, "cash", 0, AfterFailure::HOLD},
      {"session gone", std::make_exception_ptr(AuthRequiredError()), 1, false, "cash", 0,
       AfterFailure::HOLD},
      {"not a server error", std::make_exception_ptr(std::runtime_error("odd")), 1, false, "cash",
       0, AfterFailure::HOLD},
  };
  // The same error can end differently: a time-out on attempt 1 gives RETRY, on attempt 2 QUEUE.
  // An unreachable server gives QUEUE for a new cash sale but WAIT_FOR_SERVER once editing is set
  // or the sale is a return against invoice 55.
  for (const Case& c : cases) {
    SaleSession s = cash_sale();
    s.attempts = c.attempts;
    // Left unset for a new sale, because editing is optional and its presence marks an edit.
    if (c.editing) s.editing = 1001;
    s.saletype = c.saletype;
    s.ref_sale_invoice = c.ref;
    EXPECT_EQ(after_failure(s, c.error), c.expected) << c.name;
  }
}

// The first argument says whether an earlier send may have arrived. A question is due when that is
// true and the payload no longer matches the fingerprint.
TEST(SaleSession, AnIdIsSentAgainWithoutAskingOnlyWithThePayloadFirstSentUnderIt) {
  const Json first = cash_sale().payload;
  Json changed = first;
  changed["products"].push_back({{"code", "P102"}});
  const std::string print = payload_fingerprint(first);
  EXPECT_FALSE(must_ask_before_resend(true, print, first));
  EXPECT_TRUE(must_ask_before_resend(true, print, changed));
  // Nothing may have reached the server: nothing to ask.
  EXPECT_FALSE(must_ask_before_resend(false, print, changed));
  // The same lines give the same fingerprint in another run.
  EXPECT_EQ(payload_fingerprint(Json::parse(first.dump())), print);
}

TEST(SaleSessionStore, SalesInFlightSurviveARestartAndFinishedOnesAreDropped) {
  QTemporaryDir dir;
  SaleSessionStore store(dir.path().toStdString());
  SaleSession waiting = cash_sale();
  waiting.stage = SaleStage::SENDING;
  waiting.outcome_unknown = true;
  waiting.attempts = 1;
  SaleSession editing = cash_sale();
  editing.id = 4;
  editing.client_txn_id = "0b6d6c8e-1111-4d1e-9c3e-5a0f0e7e0002";
  editing.editing = 1001;
  editing.stage = SaleStage::WAITING_SERVER;
  SaleSession done = cash_sale();
  // The ids differ so that the three sessions stay distinct in one file.
  done.id = 5;
  done.client_txn_id = "0b6d6c8e-1111-4d1e-9c3e-5a0f0e7e0003";
  done.stage = SaleStage::SAVED;
  ASSERT_TRUE(store.save({waiting, editing, done}));

  // A second store object on the same folder stands for the restarted program, so the sales must
  // come from disk.
  const std::vector<SaleSession> back = SaleSessionStore(dir.path().toStdString()).load();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].client_txn_id, waiting.client_txn_id);
  EXPECT_EQ(back[0].fingerprint, waiting.fingerprint);
  EXPECT_EQ(back[0].payload, waiting.payload);
  EXPECT_TRUE(back[0].outcome_unknown);
  EXPECT_EQ(back[0].stage, SaleStage::SENDING);
  // With value_or a lost invoice number shows up as 0 and fails the comparison instead of
  // throwing.
  EXPECT_EQ(back[1].editing.value_or(0), 1001);
  EXPECT_EQ(back[1].stage, SaleStage::WAITING_SERVER);

  // Nothing left in flight: no file.
  ASSERT_TRUE(store.save({done}));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(store.path())));
  EXPECT_TRUE(store.load().empty());
}

TEST(SaleSessionStore, ADamagedFileGivesNoSalesAndIsNotTakenForOne) {
  QTemporaryDir dir;
  SaleSessionStore store(dir.path().toStdString());
  // The texts go from unparsable through the wrong shape to entries lacking a usable id or
  // payload.
  for (const char* text : {"", "{", "[]", R"({"sales": 3})", R"({"sales": [{"payload": {}}]})",
                           R"({"sales": [{"client_txn_id": "x", "payload": 5}]})"}) {
    QFile f(QString::fromStdString(store.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    EXPECT_TRUE(store.load().empty()) << text;
  }
}

}  // namespace
}  // namespace kova
