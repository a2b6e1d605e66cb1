#include "core/task_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "api/errors.h"
#include "core/connectivity_source.h"
#include "support/event_pump.h"

using kova::Latest;
using kova::TaskRunner;

using kova::test::pump_until;

namespace {

// Notes each attempt the way the Repository does: in its member and for the running job.
class FakeOwner : public kova::ConnectivitySource {
 public:
  std::optional<bool> take_last_call_online() override {
    return std::exchange(last_call_online, std::nullopt);
  }
  void attempt(std::optional<bool> online) {
    if (!online) return;
    last_call_online = online;
    note_call_online(*online);
  }
  std::optional<bool> last_call_online;
};

TEST(TaskRunner, DeliversResultOnTheGuiThreadAfterTheJob) {
  TaskRunner runner;
  QObject receiver;
  QThread* job_thread = nullptr;
  QThread* callback_thread = nullptr;
  int result = 0;
  runner.submit(
      &receiver,
      [&] {
        job_thread = QThread::currentThread();
        return 42;
      },
      [&](int r) {
        callback_thread = QThread::currentThread();
        result = r;
      });
  ASSERT_TRUE(pump_until([&] { return result != 0; }));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(callback_thread, QThread::currentThread());
  EXPECT_NE(job_thread, QThread::currentThread());
  EXPECT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
}

TEST(TaskRunner, FailureDeliversTheErrorAndNeverTheResult) {
  TaskRunner runner;
  QObject receiver;
  bool done_called = false;
  std::string message;
  runner.submit(
      &receiver, []() -> int { throw kova::ApiError("The server refused: bad code"); },
      [&](int) { done_called = true; },
      [&](std::exception_ptr e) { message = kova::error_message(e); });
  ASSERT_TRUE(pump_until([&] { return !message.empty(); }));
  EXPECT_FALSE(done_called);
  EXPECT_EQ(message, "The server refused: bad code");
  EXPECT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
}

TEST(TaskRunner, CallbackThenConnectivityReportThenRelease) {
  TaskRunner runner;
  QObject receiver;
  FakeOwner owner;
  std::vector<std::string> order;
  runner.on_connectivity = [&](bool online) {
    order.push_back(std::string("connectivity:") + (online ? "true" : "false") +
                    " live=" + std::to_string(runner.live_count()));
  };
  runner.submit(
      &receiver,
      [&] {
        owner.attempt(false);  // e.g. a lookup that fell back to the cache
        return 1;
      },
      [&](int) { order.push_back("done live=" + std::to_string(runner.live_count())); }, {},
      &owner);
  ASSERT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
  EXPECT_EQ(order, (std::vector<std::string>{"done live=1", "connectivity:false live=1"}));
}

TEST(TaskRunner, ConnectivityReportCases) {
  struct Case {
    const char* name;
    std::optional<bool> owner_value;  // what the owner's last call says
    bool use_owner;
    int failure;  // 0 none, 1 offline error, 2 refusal, 3 gateway down, 4 time-out
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"owner reached the server", true, true, 0, true},
      {"owner could not reach it", false, true, 0, false},
      {"owner value wins over an offline error", true, true, 1, true},
      {"no owner, offline error", std::nullopt, false, 1, false},
      {"owner without a value, offline error", std::nullopt, true, 1, false},
      {"no owner, refusal from a live server", std::nullopt, false, 2, std::nullopt},
      {"no owner, success", std::nullopt, false, 0, std::nullopt},
      // The same rule as every other caller's: a gateway that cannot reach the server or
      // a call that timed out says the server is unreachable.
      {"no owner, gateway down", std::nullopt, false, 3, false},
      {"no owner, time-out", std::nullopt, false, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskRunner runner;
    QObject receiver;
    FakeOwner owner;
    std::optional<bool> reported;
    runner.on_connectivity = [&](bool online) { reported = online; };
    const int failure = c.failure;
    const std::optional<bool> value = c.owner_value;
    runner.submit(
        &receiver,
        [&owner, failure, value]() -> int {
          owner.attempt(value);
          if (failure == 1) throw kova::OfflineError("Cannot reach the server.");
          if (failure == 2) throw kova::ApiError("Refused.");
          if (failure == 3) throw kova::ApiError("Bad gateway.", "bad_response", 503);
          if (failure == 4) throw kova::ApiError("Timed out.", "timeout");
          return 0;
        },
        [](int) {}, [](std::exception_ptr) {}, c.use_owner ? &owner : nullptr);
    ASSERT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
    EXPECT_EQ(reported, c.expected);
  }
}

TEST(TaskRunner, AnswerForAClosedReceiverIsDropped) {
  TaskRunner runner;
  auto* dialog = new QObject;
  std::atomic<bool> release{false};
  bool called = false;
  runner.submit(
      dialog,
      [&] {
        while (!release) QThread::msleep(1);
        return 1;
      },
      [&](int) { called = true; }, [&](std::exception_ptr) { called = true; });
  delete dialog;  // the dialog closes while its job is in flight
  release = true;
  ASSERT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
  EXPECT_FALSE(called);
}

TEST(TaskRunner, AtMostSixJobsRunAtOnceAndWaitBlocksForThem) {
  TaskRunner runner;
  QObject receiver;
  std::atomic<int> running{0}, peak{0}, finished{0};
  for (int i = 0; i < 12; ++i)
    runner.submit(
        &receiver,
        [&] {
          const int now = ++running;
          int p = peak.load();
          while (now > p && !peak.compare_exchange_weak(p, now)) {
          }
          QThread::msleep(30);
          --running;
          ++finished;
        },
        [] {});
  EXPECT_EQ(runner.max_threads(), 6);
  EXPECT_TRUE(runner.wait(10000));
  EXPECT_EQ(finished.load(), 12);
  EXPECT_LE(peak.load(), 6);
  EXPECT_EQ(runner.live_count(), 12);  // answers are not delivered until the loop runs
  ASSERT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
}

TEST(Latest, OnlyTheNewestTokenOfAChannelIsAccepted) {
  Latest latest;
  const long long t1 = latest.begin("search"), t2 = latest.begin("search"),
                  t3 = latest.begin("search");
  EXPECT_EQ(t1, 1);
  const long long other = latest.begin("next_no");
  std::vector<long long> accepted;
  for (long long t : {t2, t1, t3})  // answers arrive out of order
    if (latest.accept("search", t)) accepted.push_back(t);
  EXPECT_EQ(accepted, std::vector<long long>{3});
  EXPECT_TRUE(latest.accept("next_no", other));
  EXPECT_FALSE(latest.accept("never_used", 0));
}

TEST(TaskRunner, LatestDropsSupersededSearchAnswers) {
  TaskRunner runner;
  QObject receiver;
  Latest latest;
  std::vector<int> shown;
  int answers = 0;
  for (int i = 1; i <= 3; ++i) {
    const long long token = latest.begin("search");
    runner.submit(
        &receiver,
        [i] {
          QThread::msleep(i == 3 ? 5 : 60 / i);  // the last request finishes first
          return i;
        },
        [&, token](int r) {
          ++answers;
          if (latest.accept("search", token)) shown.push_back(r);
        });
  }
  ASSERT_TRUE(pump_until([&] { return answers == 3; }));
  EXPECT_EQ(shown, std::vector<int>{3});
}

// Two jobs of one owner running side by side each report what their own call found,
// never the other's.
TEST(TaskRunner, EachJobReportsItsOwnAnswer) {
  TaskRunner runner;
  QObject receiver;
  FakeOwner owner;
  std::atomic<int> noted{0};
  std::vector<std::string> seen;
  runner.on_connectivity = [&](bool online) { seen.push_back(online ? "true" : "false"); };
  auto job = [&](bool online) {
    return [&, online] {
      owner.attempt(online);
      ++noted;
      while (noted < 2) QThread::msleep(1);  // both have noted before either returns
      return online;
    };
  };
  runner.submit(
      &receiver, job(false),
      [&](bool r) { seen.push_back(std::string("job ") + (r ? "true" : "false")); }, {}, &owner);
  runner.submit(
      &receiver, job(true),
      [&](bool r) { seen.push_back(std::string("job ") + (r ? "true" : "false")); }, {}, &owner);
  ASSERT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
  // Each report follows its own job's answer (the older job's is left out when the newer
  // one, saying the opposite, was delivered first).
  ASSERT_GE(seen.size(), 3u);
  size_t reports = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].rfind("job ", 0) == 0) continue;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(seen[i - 1], "job " + seen[i]);
    ++reports;
  }
  EXPECT_GE(reports, 1u);
}

// A call begun while the server was away that fails after a newer call found it back
// must not put the till offline again; an older answer that agrees is reported as usual.
TEST(TaskRunner, AnAnswerOlderThanOneReportedIsLeftOutWhenItSaysTheOpposite) {
  for (const bool older_says : {false, true}) {
    SCOPED_TRACE(older_says ? "older agrees" : "older says the opposite");
    TaskRunner runner;
    QObject receiver;
    FakeOwner owner;
    std::vector<bool> reported;
    runner.on_connectivity = [&](bool online) { reported.push_back(online); };
    std::atomic<bool> newer_delivered{false}, older_started{false};
    runner.submit(
        &receiver,
        [&]() -> int {
          older_started = true;
          while (!newer_delivered) QThread::msleep(1);  // a call that hung through the outage
          if (!older_says) throw kova::OfflineError("Cannot reach the server.");
          owner.attempt(true);
          return 0;
        },
        [](int) {}, [](std::exception_ptr) {}, &owner);
    // The older call is out before the probe (on a busy machine the pool may start the
    // second job first, and a call that starts later is the newer word).
    ASSERT_TRUE(pump_until([&] { return older_started.load(); }));
    runner.submit(
        &receiver,
        [&] {
          owner.attempt(true);  // the reconnection probe: the server is back
          return 0;
        },
        [&](int) { newer_delivered = true; }, {}, &owner);
    ASSERT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
    if (older_says)
      EXPECT_EQ(reported, (std::vector<bool>{true, true}));
    else
      EXPECT_EQ(reported, (std::vector<bool>{true}));
  }
}

// Findings are dated by when the call went out, not by when its job was submitted: a job
// submitted first that reaches the server after a newer job found it away is the newest
// word, and the till must not stay offline.
TEST(TaskRunner, AFindingIsDatedByWhenItsCallWentOutNotByWhenItsJobWasSubmitted) {
  TaskRunner runner;
  QObject receiver;
  FakeOwner owner;
  std::vector<bool> reported;
  runner.on_connectivity = [&](bool online) { reported.push_back(online); };
  std::atomic<bool> newer_delivered{false};
  runner.submit(
      &receiver,
      [&] {
        while (!newer_delivered) QThread::msleep(1);  // waited, then called the server
        owner.attempt(true);
        return 0;
      },
      [](int) {}, {}, &owner);
  runner.submit(
      &receiver,
      [&] {
        owner.attempt(false);
        return 0;
      },
      [&](int) { newer_delivered = true; }, {}, &owner);
  ASSERT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
  EXPECT_EQ(reported, (std::vector<bool>{false, true}));
}

// The owner may be gone by the time the answer arrives: the runner never touches it.
TEST(TaskRunner, OwnerDestroyedWhileItsJobRunsIsNeverTouched) {
  TaskRunner runner;
  QObject receiver;
  auto* owner = new FakeOwner;
  std::atomic<bool> attempted{false};
  std::optional<bool> reported;
  runner.on_connectivity = [&](bool online) { reported = online; };
  runner.submit(
      &receiver,
      [owner, &attempted] {
        owner->attempt(false);
        attempted = true;
        return 0;
      },
      [](int) {}, {}, owner);
  while (!attempted) QThread::msleep(1);
  delete owner;  // its screen closed while the answer was on its way
  ASSERT_TRUE(pump_until([&] { return runner.live_count() == 0; }));
  EXPECT_EQ(reported, std::optional<bool>(false));
}

// Closing a screen must not freeze the till while a job waits on the network: the runner
// goes at once, the job finishes on its own later and its answer is dropped.
TEST(TaskRunner, DestroyingTheRunnerDoesNotWaitForARunningJob) {
  std::atomic<bool> started{false}, release{false}, finished{false};
  bool called = false;
  QObject receiver;
  auto runner = std::make_unique<TaskRunner>();
  runner->submit(
      &receiver,
      [&] {
        started = true;
        while (!release) QThread::msleep(1);
        finished = true;
        return 1;
      },
      [&](int) { called = true; });
  runner->submit(
      &receiver, [&] { return 2; }, [&](int) { called = true; });
  while (!started) QThread::msleep(1);
  // Should the destructor wait after all, this releases the job so the test ends.
  std::thread watchdog([&] {
    for (int i = 0; i < 5000 && !release; ++i) QThread::msleep(1);
    release = true;
  });
  runner.reset();
  const bool finished_before_return = finished;
  release = true;
  watchdog.join();
  EXPECT_FALSE(finished_before_return);
  EXPECT_TRUE(TaskRunner::wait_for_orphans(10000));
  EXPECT_TRUE(finished);
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

}  // namespace
