// The engine's own record of a try under way (engine.cpp and engine_loop.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include "core/download/engine.h"

namespace quarrow::download {

struct DownloadEngine::Running {
  std::unique_ptr<TaskContext> context;
  std::thread thread;
  std::atomic<bool> finished{false};
  TryOutcome outcome;  // written by the thread before `finished`
  bool removed = false;      // the task left the lists meanwhile
  bool delete_files = false;  // … and its partial file goes with it
  bool paused = false;       // ended by a pause: the outcome does not fail the task
  // Samples of the bytes done, for the speed over the last second or so.
  std::deque<std::pair<Clock::time_point, int64_t>> samples;
};

}  // namespace quarrow::download
