// When the share host handed out each direct URL: a URL lives for the
// configured lifetime after its last hand-out, and an admin call can age every
// URL handed out so far at once. With no lifetime set and no such call, every
// direct URL lives for ever.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace qs {

class DirectLinks {
 public:
  using Clock = std::chrono::steady_clock;

  void handed_out(const std::string& token);
  // False once the URL's lifetime has passed, or it was aged by expire_all().
  bool live(const std::string& token) const;
  // Every URL handed out so far stops working; the next hand-out revives it.
  void expire_all();
  // 0: no lifetime.
  void set_lifetime(std::chrono::milliseconds lifetime);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Clock::time_point> handed_;
  std::chrono::milliseconds lifetime_{0};
  bool aged_ = false;  // expire_all() was called: URLs never handed out are dead too
};

}  // namespace qs
