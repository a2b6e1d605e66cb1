// The screens' connection monitor: the reconnection probe backs off while the till stays
// offline and stops when it no longer wants one; an unreachable server is reported.
#include "ui/connection_monitor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <vector>

#include "api/api_client.h"
#include "core/repository.h"
#include "core/task_runner.h"

namespace kova {
namespace {

TEST(ConnectionMonitor, TheProbeDoublesItsDelayUpToTheLongestAndStopsWhenNotWanted) {
  ApiClient gone("http://127.0.0.1:9", 1, 1);
  Repository repo(gone, nullptr);
  TaskRunner runner;
  QLabel cache_label;
  ConnectionMonitor::Timings timings;
  timings.probe_first_ms = 100;
  timings.probe_longest_ms = 400;
  ConnectionMonitor monitor(repo, runner, timings, {}, &cache_label, nullptr);
  bool offline = true;
  std::vector<bool> answers;
  monitor.hooks.wants_probe = [&] { return offline; };
  monitor.hooks.probed = [&](bool reachable) { answers.push_back(reachable); };

  monitor.schedule_probe(true);
  EXPECT_EQ(monitor.probe_delay_ms(), 100);
  std::vector<int> delays = {100};
  QElapsedTimer clock;
  clock.start();
  while (delays.size() < 4 && clock.elapsed() < 5000) {
    QTest::qWait(5);
    if (monitor.probe_delay_ms() != delays.back()) delays.push_back(monitor.probe_delay_ms());
    if (delays.back() == 400) break;
  }
  EXPECT_EQ(delays, (std::vector<int>{100, 200, 400}));
  ASSERT_TRUE(runner.wait(5000));
  QTest::qWait(20);
  ASSERT_FALSE(answers.empty());
  EXPECT_FALSE(answers.front());  // nothing listens on the port: the server is unreachable

  offline = false;
  monitor.schedule_probe(false);
  EXPECT_EQ(monitor.probe_delay_ms(), 0);
  const std::size_t before = answers.size();
  QTest::qWait(500);
  ASSERT_TRUE(runner.wait(5000));
  QTest::qWait(20);
  EXPECT_EQ(answers.size(), before);  // no probe once online
  EXPECT_FALSE(monitor.has_sync());   // no catalogue copy, nothing to sync
  EXPECT_FALSE(monitor.sync_catalogue(true));
}

}  // namespace
}  // namespace kova
