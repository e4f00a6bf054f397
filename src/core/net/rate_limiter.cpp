#include "core/net/rate_limiter.h"

#include <algorithm>

namespace quarrow::net {
namespace {

// Waits look at `stopped` this often.
constexpr auto kLook = std::chrono::milliseconds(20);

// The share a taker waits for at a time: small enough that connections take
// turns many times a second, large enough not to wake for every few bytes.
int64_t piece_of(int64_t rate) { return std::clamp<int64_t>(rate / 32, 1024, 16 * 1024); }

// What an idle bucket holds: a tenth of a second's worth, so that a taker
// woken a little late, or a connection slower for a moment, loses nothing.
double burst_of(int64_t rate) { return static_cast<double>(std::max<int64_t>(rate / 10, 16 * 1024)); }

}  // namespace

RateLimiter::RateLimiter(int64_t bytes_per_second) : at_(Clock::now()) { set_rate(bytes_per_second); }

double RateLimiter::level_locked(Clock::time_point now) const {
  return released_ + static_cast<double>(rate_) * std::chrono::duration<double>(now - at_).count();
}

void RateLimiter::settle_locked(Clock::time_point now) {
  released_ = rate_ > 0 ? std::min(level_locked(now), granted_ + burst_of(rate_)) : granted_;
  at_ = now;
}

void RateLimiter::set_rate(int64_t bytes_per_second) {
  {
    std::lock_guard lock(mutex_);
    settle_locked(Clock::now());
    rate_ = std::clamp<int64_t>(bytes_per_second, 0, kMaxRate);
  }
  changed_.notify_all();
}

int64_t RateLimiter::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

bool RateLimiter::take(int64_t bytes, const std::function<bool()>& stopped) {
  while (bytes > 0) {
    int64_t piece;
    {
      std::lock_guard lock(mutex_);
      if (rate_ == 0) return true;
      piece = std::min(bytes, piece_of(rate_));
    }
    if (!take_piece(piece, stopped)) return false;
    bytes -= piece;
  }
  return true;
}

bool RateLimiter::take_piece(int64_t bytes, const std::function<bool()>& stopped) {
  std::unique_lock lock(mutex_);
  settle_locked(Clock::now());
  granted_ += static_cast<double>(bytes);
  const double end = granted_;
  for (;;) {
    if (rate_ == 0) return true;
    const Clock::time_point now = Clock::now();
    const double level = level_locked(now);
    if (level >= end) return true;
    if (stopped && stopped()) {
      // Those behind it need not wait for bytes that will never pass.
      released_ = level + std::min(static_cast<double>(bytes), end - level);
      at_ = now;
      return false;
    }
    const auto due = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>((end - level) / static_cast<double>(rate_)));
    changed_.wait_until(lock, std::min(due, now + kLook));
  }
}

bool take_from(const std::vector<RateLimiter*>& limiters, int64_t bytes, const std::function<bool()>& stopped) {
  for (RateLimiter* limiter : limiters)
    if (limiter && !limiter->take(bytes, stopped)) return false;
  return true;
}

bool any_limited(const std::vector<RateLimiter*>& limiters) {
  return std::any_of(limiters.begin(), limiters.end(), [](const RateLimiter* l) { return l && l->rate() > 0; });
}

}  // namespace quarrow::net
