// Connections to each host, shared by every task and piece of an engine, so
// that no host sees more than a set number at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "core/text/text.h"

namespace quarrow::download {

class HostSlots {
 public:
  explicit HostSlots(int per_host) : per_host_(per_host) {}

  void set_limit(int per_host);
  // Up to `wanted` connections to `host`, at least one: waits while none is
  // free. 0 when `cancel` was set first (it is looked at every 100 ms).
  int acquire(const Text& host, int wanted, const std::atomic<bool>& cancel);
  void release(const Text& host, int count);
  int in_use(const Text& host) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::map<Text, int> used_;
  int per_host_;
};

}  // namespace quarrow::download
