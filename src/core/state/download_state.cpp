/*
 * Holds the process's one DownloadState and the steps a run goes through: claim_run, then any
 * number of request_stop, then release_run.
 */
#include "core/state/download_state.h"

namespace quarrow::state {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "request_stop must stay usable from a signal handler");

DownloadState& download_state() {
  static DownloadState state;
  return state;
}

bool claim_run() {
  DownloadState& s = download_state();
  bool expected = false;
  // Of two racing start commands, only the one whose compare-exchange succeeds claims the run.
  if (!s.running.compare_exchange_strong(expected, true)) return false;
  s.stop_requested = false;
  return true;
}

bool request_stop() {
  DownloadState& s = download_state();
  if (!s.running) return false;
  s.stop_requested = true;
  s.busy = 0;
  return true;
}

void release_run() {
  DownloadState& s = download_state();
  s.busy = 0;
  s.running = false;
}

}  // namespace quarrow::state
