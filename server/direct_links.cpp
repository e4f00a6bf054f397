/*
 * Records under one mutex when each direct-URL token was last handed out, and judges liveness from
 * that time, the lifetime and whether every URL has been aged.
 */
#include "direct_links.h"

namespace qs {

void DirectLinks::handed_out(const std::string& token) {
  std::lock_guard lock(mutex_);
  handed_[token] = Clock::now();
}

bool DirectLinks::live(const std::string& token) const {
  std::lock_guard lock(mutex_);
  const auto it = handed_.find(token);
  if (it == handed_.end()) return !aged_ && lifetime_.count() == 0;
  return lifetime_.count() == 0 || Clock::now() - it->second < lifetime_;
}

void DirectLinks::expire_all() {
  std::lock_guard lock(mutex_);
  handed_.clear();
  aged_ = true;
}

void DirectLinks::set_lifetime(std::chrono::milliseconds lifetime) {
  std::lock_guard lock(mutex_);
  lifetime_ = lifetime;
}

}  // namespace qs
