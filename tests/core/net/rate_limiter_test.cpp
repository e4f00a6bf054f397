// The token bucket on its own: the rate holds for takers on several threads,
// who finish together; a change reaches a taker that waits; a stopped wait
// gives its share back; 0 is no limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/net/rate_limiter.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using Clock = std::chrono::steady_clock;
using net::RateLimiter;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(RateLimiter, ThreadsTakingTurnsShareTheRateAndFinishTogether) {
  constexpr int64_t kRate = 512 * 1024;
  constexpr int kThreads = 4;
  constexpr int64_t kEach = 256 * 1024;  // 2 s in all
  RateLimiter limiter(kRate);
  const Clock::time_point start = Clock::now();
  std::vector<double> finished(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Chunks of different sizes, as connections receive them.
      const int64_t chunk = 4096 << i;
      int64_t credit = 0;
      for (int64_t taken = 0; taken < kEach; taken += chunk) limiter.take(chunk, {}, &credit);
      finished[i] = seconds_since(start);
    });
  for (std::thread& t : threads) t.join();
  const double expected = double(kThreads * kEach) / kRate;
  const double last = *std::max_element(finished.begin(), finished.end());
  // What an idle bucket holds (a tenth of a second) passes at once.
  EXPECT_GE(last / expected, 0.85);
  EXPECT_LE(last / expected, 1.25);
  for (int i = 0; i < kThreads; ++i) EXPECT_GE(finished[i] / last, 0.8) << "thread " << i << " was served first";
}

TEST(RateLimiter, AChangeReachesATakerThatWaits) {
  for (const int64_t new_rate : {int64_t{0}, int64_t{64} << 20}) {
    SCOPED_TRACE(new_rate);
    RateLimiter limiter(1024);
    limiter.take(16 * 1024);  // what the idle bucket held
    std::atomic<bool> done{false};
    std::thread taker([&] {
      limiter.take(64 * 1024);  // a minute at 1 KiB/s
      done = true;
    });
    EXPECT_FALSE(test::wait_until([&] { return done.load(); }, 200));
    limiter.set_rate(new_rate);
    EXPECT_TRUE(test::wait_until([&] { return done.load(); }, 5000));
    taker.join();
    EXPECT_EQ(limiter.rate(), new_rate);
  }
}

TEST(RateLimiter, AStoppedWaitEndsAndGivesItsShareBack) {
  RateLimiter limiter(16 * 1024);
  limiter.take(16 * 1024);
  std::atomic<bool> stop{false}, stopped{false};
  std::thread first([&] { stopped = !limiter.take(1024 * 1024, [&] { return stop.load(); }); });
  EXPECT_FALSE(test::wait_until([&] { return stopped.load(); }, 200));
  stop = true;
  EXPECT_TRUE(test::wait_until([&] { return stopped.load(); }, 2000)) << "a wait of a minute ends when told";
  first.join();
  // The next taker waits for its own bytes only, not the minute given up.
  const Clock::time_point start = Clock::now();
  limiter.take(16 * 1024);
  EXPECT_LT(seconds_since(start), 5.0);
}

TEST(RateLimiter, NoneLimitsNothingAndEachLimiterIsTakenFrom) {
  RateLimiter none;
  EXPECT_TRUE(none.take(int64_t{1} << 40));
  EXPECT_FALSE(net::any_limited({&none, nullptr}));
  RateLimiter slow(1024);
  EXPECT_TRUE(net::any_limited({&none, nullptr, &slow}));
  slow.take(16 * 1024);
  std::atomic<bool> told{false};
  net::Pacer pacer({&none, nullptr, &slow});
  EXPECT_FALSE(pacer.take(64 * 1024, [&] { return told = true; })) << "the slow one's wait was asked whether to stop";
  EXPECT_TRUE(told);
  RateLimiter too_fast(int64_t{1} << 50);
  EXPECT_EQ(too_fast.rate(), net::kMaxRate);
}

}  // namespace
}  // namespace quarrow::testing
