#include "core/serial_lane.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/event_pump.h"

using kova::SerialLane;

using kova::test::pump_until;

namespace {

// Jobs run one at a time in the order posted, and a barrier posted after slow writes sees
// every one of them, while posting never waits for the jobs.
TEST(SerialLaneTest, JobsRunInOrderAndABarrierSeesEveryEarlierJob) {
  SerialLane lane;
  QObject receiver;
  std::mutex lock;
  std::vector<int> done;
  std::atomic<int> running{0};
  std::atomic<int> most_at_once{0};
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i)
    lane.post([&, i] {
      const int now = ++running;
      if (now > most_at_once) most_at_once = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      {
        std::lock_guard<std::mutex> hold(lock);
        done.push_back(i);
      }
      --running;
    });
  const auto posted = std::chrono::steady_clock::now() - started;
  EXPECT_LT(posted, std::chrono::milliseconds(20)) << "posting waited for the jobs";
  EXPECT_FALSE(lane.idle());
  std::vector<int> seen_by_barrier;
  bool barrier_ran = false;
  lane.after(&receiver, [&] {
    std::lock_guard<std::mutex> hold(lock);
    seen_by_barrier = done;
    barrier_ran = true;
  });
  int answer = 0;
  lane.post_then(
      &receiver, [&] { return static_cast<int>(done.size()); }, [&](int n) { answer = n; });
  ASSERT_TRUE(pump_until([&] { return lane.idle(); }));
  ASSERT_TRUE(barrier_ran);
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(i);
  EXPECT_EQ(seen_by_barrier, expected);
  EXPECT_EQ(answer, 20);
  EXPECT_EQ(most_at_once, 1);
}

// Closing runs every write already posted; an answer for a receiver that is gone is
// dropped, and a job that throws neither ends the lane nor leaves it busy.
TEST(SerialLaneTest, ClosingRunsWhatWasPostedAndGoneReceiversGetNoAnswer) {
  std::atomic<int> written{0};
  bool answered = false;
  {
    SerialLane lane;
    auto receiver = std::make_unique<QObject>();
    lane.post([] { throw std::runtime_error("a store that throws"); });
    for (int i = 0; i < 10; ++i)
      lane.post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ++written;
      });
    lane.post_then(
        receiver.get(), [] { return 1; }, [&](int) { answered = true; });
    receiver.reset();
    lane.drain();
    EXPECT_EQ(written, 10);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(lane.idle());
    for (int i = 0; i < 5; ++i) lane.post([&] { ++written; });
  }  // destroyed with five writes possibly still queued
  EXPECT_EQ(written, 15);
}

}  // namespace
