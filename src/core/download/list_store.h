// The two download lists kept in the configuration file between runs, under
// section "超级列表框" with the lists' names as keys, in the format of
// list_format.h and task_rows.h; and a saver that writes them a little after
// they change, from a snapshot, on a thread of its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "core/config/config_store.h"
#include "core/download/engine.h"

namespace quarrow::download {

struct LoadedLists {
  std::vector<Task> downloads;
  std::vector<Task> completed;
  // Rows that give no task, left out: no name, no link and no direct URL
  // (an empty line, bytes of a damaged list).
  int unreadable = 0;
};
LoadedLists load_lists();
// Both lists in one write.
config::WriteResult save_lists(const DownloadEngine& engine);

class ListSaver {
 public:
  // Receives the result of every write, on the thread that made it.
  using Written = std::function<void(const config::WriteResult&)>;
  // Starts watching the engine (after its lists were restored).
  explicit ListSaver(DownloadEngine& engine, Written on_written = {});
  // Writes what is pending, then ends its thread.
  ~ListSaver();
  ListSaver(const ListSaver&) = delete;
  ListSaver& operator=(const ListSaver&) = delete;

  // Writes now, on the calling thread, when a save is pending.
  void flush();
  // Writes shortly, whether or not the lists changed (a failed write retried).
  void save_soon();
  // The last write's result (a failed one is tried again at the next change).
  config::WriteResult last_result() const;

 private:
  using Clock = std::chrono::steady_clock;
  void changed();
  void schedule(std::chrono::milliseconds delay);
  void schedule_locked(std::chrono::milliseconds delay);
  void loop();

  DownloadEngine& engine_;
  Written on_written_;
  int watcher_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Clock::time_point> due_;
  uint64_t saved_revision_ = 0;        // of the lists as last written
  uint64_t saved_state_revision_ = 0;
  bool ending_ = false;
  config::WriteResult last_;
  std::mutex write_mutex_;  // one write at a time, in order
  std::thread thread_;
};

}  // namespace quarrow::download
