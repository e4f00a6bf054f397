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
    const bool was_off = rate_ == 0;
    rate_ = std::clamp<int64_t>(bytes_per_second, 0, kMaxRate);
    // A limit switched on starts with a full bucket, as an idle one is.
    if (was_off && rate_ > 0) released_ = granted_ + burst_of(rate_);
  }
  changed_.notify_all();
}

int64_t RateLimiter::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

bool RateLimiter::take(int64_t bytes, const std::function<bool()>& stopped, int64_t* credit) {
  if (credit) {
    const int64_t used = std::min(std::max<int64_t>(*credit, 0), bytes);
    *credit -= used;
    bytes -= used;
  }
  while (bytes > 0) {
    int64_t piece;
    {
      std::lock_guard lock(mutex_);
      if (rate_ == 0) return true;
      piece = piece_of(rate_);
    }
    if (!credit) piece = std::min(bytes, piece);
    if (!take_piece(piece, stopped)) return false;
    if (credit && piece > bytes) *credit += piece - bytes;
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

Pacer::Pacer(std::vector<RateLimiter*> limiters) : limiters_(std::move(limiters)), credits_(limiters_.size()) {}

bool Pacer::take(int64_t bytes, const std::function<bool()>& stopped) {
  for (size_t i = 0; i < limiters_.size(); ++i)
    if (limiters_[i] && !limiters_[i]->take(bytes, stopped, &credits_[i])) return false;
  return true;
}

int64_t lowest_rate(const std::vector<RateLimiter*>& limiters) {
  int64_t lowest = 0;
  for (const RateLimiter* l : limiters)
    if (const int64_t rate = l ? l->rate() : 0; rate > 0) lowest = lowest == 0 ? rate : std::min(lowest, rate);
  return lowest;
}

bool any_limited(const std::vector<RateLimiter*>& limiters) {
  return std::any_of(limiters.begin(), limiters.end(), [](const RateLimiter* l) { return l && l->rate() > 0; });
}

}  // namespace quarrow::net
