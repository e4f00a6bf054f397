// The download queue: the download list and the completed list as rows with
// stable ids. The runner thread and the UI thread share it; every call takes
// the queue's lock for its own moment only, so no caller ever waits on another
// thread's work. Whoever shows the lists follows the change callback.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/download/task.h"
#include "core/text/text.h"

namespace quarrow::download {

// One row of either list: eight text columns (see task_records.h).
using TaskRow = std::array<Text, 8>;


struct QueuedTask {
  TaskId id = 0;
  TaskRow cells;
};

class TaskQueue {
 public:
  TaskQueue() = default;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // Reading: copies taken under the lock.
  std::vector<QueuedTask> tasks(TaskList list) const;
  int count(TaskList list) const;
  std::optional<QueuedTask> at(TaskList list, int index) const;
  std::optional<TaskRow> find(TaskList list, TaskId id) const;
  int index_of(TaskList list, TaskId id) const;  // -1 when gone
  // The first row whose text in `column` contains `text`, ASCII letters
  // compared without case; -1 when none.
  int find_row(TaskList list, int column, const Text& text) const;

  // Changing. Ids are never reused.
  // At the end of the list; the download list's number column becomes index + 1.
  TaskId append(TaskList list, TaskRow cells);
  // At the top of the completed list, numbered with the count after it.
  TaskId insert_completed_at_top(TaskRow cells);
  bool set_cell(TaskList list, TaskId id, int column, const Text& text);
  bool remove(TaskList list, TaskId id);
  // Every row given that is still there; the number removed.
  int remove(TaskList list, const std::vector<TaskId>& ids);
  // The list becomes these rows (a restored list), numbers as they are.
  void replace(TaskList list, const std::vector<TaskRow>& rows);
  // Column 0 of the completed list: 1, 2, 3 … from the top.
  void renumber_completed();

  // Called after every change, on the changing thread, outside the lock.
  // `rows` is true when rows came or went, false when only cells changed.
  using ChangeCallback = std::function<void(TaskList list, bool rows)>;
  // Adds a watcher; the returned number removes it.
  int watch(ChangeCallback callback);
  void unwatch(int watcher);

 private:
  std::vector<QueuedTask>& rows_of(TaskList list) { return list == TaskList::download ? downloads_ : completed_; }
  const std::vector<QueuedTask>& rows_of(TaskList list) const {
    return list == TaskList::download ? downloads_ : completed_;
  }
  int index_locked(TaskList list, TaskId id) const;
  void changed(TaskList list, bool rows);

  mutable std::mutex mutex_;
  std::vector<QueuedTask> downloads_;
  std::vector<QueuedTask> completed_;
  TaskId next_id_ = 1;

  std::mutex watchers_mutex_;
  std::vector<std::pair<int, ChangeCallback>> watchers_;
  int next_watcher_ = 1;
};

}  // namespace quarrow::download
