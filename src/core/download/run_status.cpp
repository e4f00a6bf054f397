/*
 * Holds the status bar's parts under one mutex and, after each change, calls every watcher once
 * that mutex is released, so a watcher may call get().
 */
#include "core/download/run_status.h"

namespace quarrow::download {

RunStatus::RunStatus() {
  parts_.text = {"没有任务"_t, Text(), "0 B/0 B", "0 B/s"};
  parts_.tooltip = "0/0";
}

RunStatus::Parts RunStatus::get() const {
  std::lock_guard lock(mutex_);
  return parts_;
}

void RunStatus::set(int part, const Text& text, const Text& tooltip) {
  // Other parts are ignored, and watchers are not told.
  if (part < 0 || part > 3) return;
  {
    std::lock_guard lock(mutex_);
    parts_.text[part] = text;
    if (part == 2) parts_.tooltip = tooltip;
  }
  changed();
}

void RunStatus::set_running(bool running) {
  {
    std::lock_guard lock(mutex_);
    parts_.running = running;
  }
  changed();
}

int RunStatus::watch(std::function<void()> callback) {
  std::lock_guard lock(watchers_mutex_);
  watchers_.emplace_back(next_watcher_, std::move(callback));
  // Ids count up from 1 and are never reused.
  return next_watcher_++;
}

void RunStatus::unwatch(int watcher) {
  std::lock_guard lock(watchers_mutex_);
  std::erase_if(watchers_, [watcher](const auto& w) { return w.first == watcher; });
}

void RunStatus::changed() {
  std::lock_guard lock(watchers_mutex_);
  // watchers_mutex_ stays held here, so a callback must not call watch or unwatch.
  for (const auto& [id, callback] : watchers_) callback();
}

}  // namespace quarrow::download
