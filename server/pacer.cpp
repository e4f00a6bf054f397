/*
 * Paces a sender against the time since construction. A caller takes a slice, waits, sends, then
 * counts the bytes. Each wait sleeps until the counted total is due at the configured rate, so the
 * average rate holds from the start.
 */
#include "pacer.h"

#include <algorithm>
#include <thread>

namespace qs {

Pacer::Pacer(uint64_t bytes_per_second, const std::atomic<bool>& running)
    : rate_(bytes_per_second), start_(std::chrono::steady_clock::now()), running_(running) {}

size_t Pacer::slice(size_t wanted) const {
  if (!rate_) return wanted;
  // At rate 1000 each slice is 100 bytes. At rate 5, rate/10 is 0, so the max keeps slices at 1
  // byte.
  return static_cast<size_t>(std::min<uint64_t>(wanted, std::max<uint64_t>(rate_ / 10, 1)));
}

bool Pacer::wait() const {
  if (!rate_) return true;
  // The due time is sent/rate seconds after start; 500 bytes at 1000/s is due 0.5 s in. The 1e17
  // cap keeps the int64 cast in range.
  const long double ns = std::min(static_cast<long double>(sent_) * 1e9L / static_cast<long double>(rate_), 1e17L);
  const auto due = start_ + std::chrono::nanoseconds(static_cast<int64_t>(ns));
  // Short naps, so a stopping server is not kept waiting by a slow answer.
  for (;;) {
    if (!running_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= due) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(100)));
  }
}

}  // namespace qs
