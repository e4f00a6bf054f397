// What a download run shows besides its rows: the four parts of the status bar
// (state, file name, bytes, speed), the tooltip of the bytes, and whether a run
// is on. The runner writes it; whoever shows it follows the change callback.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <vector>

#include "core/text/text.h"

namespace quarrow::download {

class RunStatus {
 public:
  struct Parts {
    std::array<Text, 4> text;
    Text tooltip;  // of part 2
    bool running = false;
  };

  RunStatus();
  Parts get() const;
  void set(int part, const Text& text, const Text& tooltip = {});
  void set_running(bool running);

  // Called after every change, on the changing thread, outside the lock.
  int watch(std::function<void()> callback);
  void unwatch(int watcher);

 private:
  void changed();

  mutable std::mutex mutex_;
  Parts parts_;
  std::mutex watchers_mutex_;
  std::vector<std::pair<int, std::function<void()>>> watchers_;
  int next_watcher_ = 1;
};

}  // namespace quarrow::download
