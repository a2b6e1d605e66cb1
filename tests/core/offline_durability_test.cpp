// A till killed in the middle of queueing keeps every sale it had reported as stored, whole,
// and a till started again after the kill never reissues a slip number it had handed out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "api/api_client.h"
#include "core/offline_controller.h"
#include "core/outbox.h"
#include "core/sqlite_db.h"

namespace kova {
namespace {

std::string unused_loopback_url() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

Json sale_number(int i) {
  return Json{{"saletype", i % 5 == 0 ? "credit" : "cash"},
              {"customer_text", "Customer " + std::to_string(i)},
              {"products", Json::array({Json{{"code", "P" + std::to_string(i)}, {"qty", i % 7 + 1}}})},
              {"grand_total", i * 1.5},
              {"payment_remarks", std::string(300, static_cast<char>('a' + i % 26))}};
}

// The child: queue sales until killed, reporting each one only after queue_invoice returned.
[[noreturn]] void queue_until_killed(const std::string& folder, const std::string& url, int first, int out_fd) {
  Outbox box(folder);
  if (!box.open()) _exit(3);
  ApiClient client(url, 1, 1);
  OfflineController ctl(client, box, "K");
  for (int i = first;; ++i) {
    const auto [txn, slip] = ctl.queue_invoice(sale_number(i), "sale");
    const std::string line = std::to_string(i) + " " + txn + " " + slip + "\n";
    size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(out_fd, line.data() + done, line.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<size_t>(n);
    }
  }
}

unsigned test_seed() {
  if (const char* s = std::getenv("KOVA_TEST_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  return std::random_device{}();
}

TEST(OfflineDurability, EveryReportedSaleSurvivesAKill) {
  const unsigned seed = test_seed();
  std::cout << "seed " << seed << " (replay with KOVA_TEST_SEED=" << seed << ")" << std::endl;
  std::mt19937 rng(seed);
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string url = unused_loopback_url();

  struct Reported {
    int index;
    std::string txn, slip;
  };
  std::vector<Reported> reported;
  int next_index = 0;
  for (int round = 0; round < 3; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      queue_until_killed(folder, url, next_index, fds[1]);
    }
    ::close(fds[1]);
    const auto kill_at = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 1200)(rng));
    std::string received;
    char buf[4096];
    bool killed = false;
    while (true) {
      if (!killed && std::chrono::steady_clock::now() >= kill_at) {
        ::kill(pid, SIGKILL);
        killed = true;
      }
      pollfd p{fds[0], POLLIN, 0};
      ::poll(&p, 1, 5);
      if (p.revents & (POLLIN | POLLHUP)) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) received.append(buf, static_cast<size_t>(n));
        if (n == 0) break;  // the child is gone and the pipe is drained
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended by itself: " << status;

    // Only whole lines were reported; a line cut by the kill never was.
    const size_t complete = received.rfind('\n');
    std::istringstream lines(complete == std::string::npos ? "" : received.substr(0, complete + 1));
    int count = 0;
    Reported r;
    while (lines >> r.index >> r.txn >> r.slip) {
      reported.push_back(r);
      next_index = r.index + 1;
      ++count;
    }
    next_index += 1;  // the sale in flight at the kill may or may not be stored
    std::cout << "round " << round << ": " << count << " sales reported before the kill" << std::endl;
    EXPECT_GT(count, 0);
  }

  SqliteDb raw;
  ASSERT_TRUE(raw.open(folder + "/outbox.db"));
  SqliteStmt check = raw.prepare("PRAGMA integrity_check");
  ASSERT_TRUE(check.step());
  EXPECT_EQ(check.text(0), "ok");
  raw.close();

  Outbox box(folder);
  ASSERT_TRUE(box.open());
  std::set<std::string> slips;
  for (const Reported& r : reported) {
    const auto row = box.get(r.txn);
    ASSERT_TRUE(row) << "sale " << r.index << " (" << r.slip << ") was reported stored but is gone";
    EXPECT_EQ((*row)["offline_no"], r.slip);
    EXPECT_EQ((*row)["status"], "pending");
    Json expected = sale_number(r.index);
    Json stored = (*row)["payload"];
    EXPECT_EQ(stored["offline_no"], r.slip);
    for (const char* added : {"offline_no", "terminal", "sold_at"}) stored.erase(added);
    EXPECT_EQ(stored, expected) << "sale " << r.index << " is not whole";
    EXPECT_TRUE(slips.insert(r.slip).second) << "slip " << r.slip << " was issued twice";
  }
}

}  // namespace
}  // namespace kova
