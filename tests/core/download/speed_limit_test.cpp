// The program's limit and a task's own against the emulator's byte counters:
// the rate after the first second (sampled every tenth of a second, so
// within 15 %), every connection's share of it, a change
// during a run, and a pause that ends a wait at once. Every file ends with its hash.
#include <gtest/gtest.h>

#include <chrono>

#include "core/net/rate_limiter.h"
#include "download_support.h"
#include "engine_run.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using namespace download;
using Clock = std::chrono::steady_clock;

class SpeedLimitTest : public DownloadTest {
 protected:
  Task task(const std::string& name, const Shared& s) { return share_task(as_text(name), s.link, dir_.text()); }

  // The bytes in the tasks' files. (The server's counters run ahead by what
  // the sockets' buffers hold, megabytes on loopback.)
  static int64_t received(const EngineRun& run) {
    int64_t bytes = 0;
    for (TaskList list : {TaskList::download, TaskList::completed})
      for (const Task& t : run.engine.tasks(list)) bytes += t.done;
    return bytes;
  }
  // Bytes a second while `bytes` more arrive, from now on.
  static double rate_over(const EngineRun& run, int64_t bytes) {
    const int64_t from = received(run);
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(test::wait_until([&] { return received(run) >= from + bytes; }, 60000));
    return double(received(run) - from) / std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Waits until the first bytes arrived, then a second more.
  static void first_second(const EngineRun& run) {
    ASSERT_TRUE(test::wait_until([&] { return received(run) > 0; }, 30000));
    const Clock::time_point then = Clock::now() + std::chrono::seconds(1);
    test::wait_until([&] { return Clock::now() >= then; }, 5000);
  }
};

TEST_F(SpeedLimitTest, ConnectionsOfSeveralTasksShareTheProgramsLimit) {
  constexpr int64_t kRate = 1 << 20;
  const Shared a = share_generated("a.bin", 3 << 19), b = share_generated("b.bin", 3 << 19);
  server().reset_stats();
  net::RateLimiter limit(kRate);
  EngineRun run(test_engine_options(2, 2), &limit);
  for (const Shared* s : {&a, &b}) run.engine.add(task(s->file.name, *s));
  first_second(run);
  const double rate = rate_over(run, 1 << 20);
  EXPECT_GE(rate / kRate, 0.85);
  EXPECT_LE(rate / kRate, 1.15);
  ASSERT_TRUE(run.wait());
  const test::Stats s = server().settled_stats();
  ASSERT_EQ(s.connection_bytes.size(), 4u);
  uint64_t total = 0;
  for (const auto& [c, n] : s.connection_bytes) total += n;
  for (const auto& [c, n] : s.connection_bytes)
    EXPECT_GE(n, total / 4 / 2) << "connection " << c << " got under half of its share";
  EXPECT_EQ(sha256_file(dir_ / "a.bin"), a.sha256);
  EXPECT_EQ(sha256_file(dir_ / "b.bin"), b.sha256);
}

TEST_F(SpeedLimitTest, LimitsChangedDuringARunHoldWithinASecond) {
  const Shared big = share_generated("big.bin", 3 << 20);
  server().reset_stats();
  net::RateLimiter limit(512 * 1024);
  EngineRun run(test_engine_options(1, 2), &limit);
  const TaskId id = run.engine.add(task("big.bin", big));
  first_second(run);
  // The program's limit goes up and the task gets one of its own, lower: the task's holds.
  limit.set_rate(4 << 20);
  run.engine.set_limit({id}, 1 << 20);
  const Clock::time_point then = Clock::now() + std::chrono::seconds(1);
  test::wait_until([&] { return Clock::now() >= then; }, 5000);
  const double rate = rate_over(run, 1 << 20);
  EXPECT_GE(rate / (1 << 20), 0.85);
  EXPECT_LE(rate / (1 << 20), 1.15);
  EXPECT_EQ(run.engine.find(id)->limit, 1 << 20);
  run.engine.set_limit({id}, 0);
  limit.set_rate(0);
  ASSERT_TRUE(run.wait());
  EXPECT_EQ(run.completed().at(0).limit, 0);
  EXPECT_EQ(sha256_file(dir_ / "big.bin"), big.sha256);
}

TEST_F(SpeedLimitTest, APauseEndsAWaitForTheRateAtOnce) {
  const Shared s = share_generated("slow.bin", 1 << 20);
  net::RateLimiter limit(16 * 1024);
  EngineRun run(test_engine_options(1, 1), &limit);
  const TaskId id = run.engine.add(task("slow.bin", s));
  ASSERT_TRUE(test::wait_until([&] { return run.engine.find(id)->done > 0; }));
  run.engine.pause({id});
  EXPECT_TRUE(test::wait_until([&] { return run.engine.stats().tries == 0; }, 3000))
      << "the try ended without waiting for its bytes";
  limit.set_rate(0);
  run.engine.start({id});
  ASSERT_TRUE(run.wait()) << state_text(*run.engine.find(id), 5).to_utf8() << " done " << run.engine.find(id)->done;
  EXPECT_EQ(sha256_file(dir_ / "slow.bin"), s.sha256);
}

}  // namespace
}  // namespace quarrow::testing
