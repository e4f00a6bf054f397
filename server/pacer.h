// Keeps a sender to a number of bytes a second: it sends a slice, then waits
// until the bytes sent so far are due.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qs {

class Pacer {
 public:
  // 0 bytes a second: no limit. `running` going false ends every wait.
  Pacer(uint64_t bytes_per_second, const std::atomic<bool>& running);

  bool limited() const { return rate_ > 0; }
  // At most a tenth of a second's worth, so the rate holds over short spans too.
  size_t slice(size_t wanted) const;
  // Waits until the bytes counted so far are due; false when the server stops meanwhile.
  bool wait() const;
  void count(uint64_t bytes) { sent_ += bytes; }

 private:
  uint64_t rate_;
  uint64_t sent_ = 0;
  std::chrono::steady_clock::time_point start_;
  const std::atomic<bool>& running_;
};

}  // namespace qs
