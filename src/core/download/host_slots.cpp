/*
 * Counts connections per host in a map behind one mutex: acquire waits until the host has room,
 * release hands slots back and wakes waiters, and set_limit wakes them too, so a raised limit is
 * seen at once.
 */
#include "core/download/host_slots.h"

#include <algorithm>
#include <chrono>

namespace quarrow::download {

void HostSlots::set_limit(int per_host) {
  {
    std::lock_guard lock(mutex_);
    per_host_ = std::max(1, per_host);
  }
  freed_.notify_all();
}

int HostSlots::acquire(const Text& host, int wanted, const std::atomic<bool>& cancel) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (cancel) return 0;
    int& used = used_[host];
    const int free = per_host_ - used;
    if (free > 0) {
      // With a limit of 4, 3 in use and 5 wanted, one is granted; a wanted of 0 still takes one.
      const int granted = std::clamp(wanted, 1, free);
      used += granted;
      return granted;
    }
    freed_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

void HostSlots::release(const Text& host, int count) {
  {
    std::lock_guard lock(mutex_);
    auto it = used_.find(host);
    if (it == used_.end()) return;
    it->second = std::max(0, it->second - count);
    if (it->second == 0) used_.erase(it);
  }
  freed_.notify_all();
}

int HostSlots::in_use(const Text& host) const {
  std::lock_guard lock(mutex_);
  auto it = used_.find(host);
  return it == used_.end() ? 0 : it->second;
}

}  // namespace quarrow::download
