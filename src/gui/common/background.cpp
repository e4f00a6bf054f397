/*
 * Keeps weak references to every cancel flag, so that exit can set all flags still alive without
 * keeping any alive. It also holds the single-thread pool behind run_in_order.
 */
#include "gui/common/background.h"

#include <mutex>
#include <vector>

#include "core/config/keyring.h"

namespace quarrow::gui {
namespace {

std::mutex g_mutex;
std::vector<std::weak_ptr<std::atomic<bool>>> g_flags;

}  // namespace

CancelFlag make_cancel_flag() {
  CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(g_mutex);
  // Flags whose work has ended are dropped here, so the list does not grow with each flag made.
  std::erase_if(g_flags, [](const std::weak_ptr<std::atomic<bool>>& f) { return f.expired(); });
  g_flags.push_back(flag);
  return flag;
}

QThreadPool* ordered_pool() {
  // Goes with the application, which waits for its work (cancelled by then).
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool(qApp);
    // One thread is what keeps the work in the order it was given.
    p->setMaxThreadCount(1);
    return p;
  }();
  return pool;
}

void cancel_all_background_work() {
  {
    std::lock_guard lock(g_mutex);
    for (const auto& weak : g_flags)
      if (CancelFlag flag = weak.lock()) flag->store(true);
  }
  config::keyring::give_up_waiting();
}

}  // namespace quarrow::gui
