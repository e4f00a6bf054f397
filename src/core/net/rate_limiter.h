// A rate that several transfers share: a token bucket every connection takes
// its bytes from, piece by piece and first come first served, so that
// connections share it evenly and the rate holds over any few seconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace quarrow::net {

// 1 TiB/s: no line is faster, so a rate beyond it is a mistake.
inline constexpr int64_t kMaxRate = int64_t{1} << 40;
// Below 1 KiB/s a server takes the connection for stalled.
inline constexpr int64_t kMinRate = 1024;

class RateLimiter {
 public:
  explicit RateLimiter(int64_t bytes_per_second = 0);
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Bytes per second, 0 for none; every wait follows a change at once.
  void set_rate(int64_t bytes_per_second);
  int64_t rate() const;

  // Waits until `bytes` may pass. False when `stopped` said so first (it is
  // asked every few hundredths of a second); the bytes not waited for are
  // given back. The wait holds no lock. With `credit` (one per taker), whole
  // pieces are taken and what they hold beyond `bytes` is kept there for the
  // taker's next bytes, so takers of small and large chunks get the same.
  bool take(int64_t bytes, const std::function<bool()>& stopped = {}, int64_t* credit = nullptr);

 private:
  using Clock = std::chrono::steady_clock;
  // The bytes the bucket has let through by `now`.
  double level_locked(Clock::time_point now) const;
  void settle_locked(Clock::time_point now);
  bool take_piece(int64_t bytes, const std::function<bool()>& stopped);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int64_t rate_ = 0;
  double granted_ = 0;   // bytes promised to takers so far
  double released_ = 0;  // bytes let through by `at_`
  Clock::time_point at_;
};

// One connection's taking from the limiters it is under (null ones skipped):
// each in turn, with a credit of its own in each.
class Pacer {
 public:
  explicit Pacer(std::vector<RateLimiter*> limiters);
  // False when `stopped` ended a wait.
  bool take(int64_t bytes, const std::function<bool()>& stopped = {});

 private:
  std::vector<RateLimiter*> limiters_;
  std::vector<int64_t> credits_;
};

// Whether any of them has a rate now, and the lowest of their rates (0: none).
bool any_limited(const std::vector<RateLimiter*>& limiters);
int64_t lowest_rate(const std::vector<RateLimiter*>& limiters);

}  // namespace quarrow::net
