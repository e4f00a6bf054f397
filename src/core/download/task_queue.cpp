/*
 * Keeps the two lists as vectors of id-tagged rows behind mutex_, with watchers behind a second
 * mutex. Each change edits rows under mutex_, lets it go, then calls changed(), which runs every
 * watcher under watchers_mutex_ with the list and whether rows came or went. Because mutex_ is
 * already released, a watcher may read the queue without deadlocking. Ids come from one counter
 * shared by both lists and are never handed out twice. Lookups by id are linear scans through
 * index_locked.
 */
#include "core/download/task_queue.h"

#include <algorithm>

#include "core/text/text_search.h"

namespace quarrow::download {

std::vector<QueuedTask> TaskQueue::tasks(TaskList list) const {
  std::lock_guard lock(mutex_);
  return rows_of(list);
}

int TaskQueue::count(TaskList list) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_of(list).size());
}

// An index out of range gives nothing rather than failing.
std::optional<QueuedTask> TaskQueue::at(TaskList list, int index) const {
  std::lock_guard lock(mutex_);
  const auto& rows = rows_of(list);
  if (index < 0 || index >= static_cast<int>(rows.size())) return std::nullopt;
  return rows[index];
}

std::optional<TaskRow> TaskQueue::find(TaskList list, TaskId id) const {
  std::lock_guard lock(mutex_);
  int i = index_locked(list, id);
  if (i < 0) return std::nullopt;
  return rows_of(list)[i].cells;
}

int TaskQueue::index_of(TaskList list, TaskId id) const {
  std::lock_guard lock(mutex_);
  return index_locked(list, id);
}

// The caller must already hold mutex_; returns -1 when the id is not in that list.
int TaskQueue::index_locked(TaskList list, TaskId id) const {
  const auto& rows = rows_of(list);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) return static_cast<int>(i);
  return -1;
}

int TaskQueue::find_row(TaskList list, int column, const Text& text) const {
  // Checked before locking: TaskRow has 8 cells, so only columns 0 to 7 are searched.
  if (column < 0 || column >= static_cast<int>(TaskRow().size())) return -1;
  std::lock_guard lock(mutex_);
  const auto& rows = rows_of(list);
  for (size_t i = 0; i < rows.size(); ++i)
    if (util::contains(rows[i].cells[column], text, true)) return static_cast<int>(i);
  return -1;
}

TaskId TaskQueue::append(TaskList list, TaskRow cells) {
  TaskId id;
  {
    std::lock_guard lock(mutex_);
    auto& rows = rows_of(list);
    // The download list's number is the count before the push plus one: with 3 rows the new one
    // gets "4". Completed rows keep the number given.
    if (list == TaskList::download) cells[0] = Text::number(static_cast<long long>(rows.size()) + 1);
    id = next_id_++;
    rows.push_back({id, std::move(cells)});
  }
  // Called after the lock scope ends, so watchers see the new row.
  changed(list, true);
  return id;
}

TaskId TaskQueue::insert_completed_at_top(TaskRow cells) {
  TaskId id;
  {
    std::lock_guard lock(mutex_);
    // Numbered with the count before insertion plus one; rows below keep their old numbers until
    // renumber_completed.
    cells[0] = Text::number(static_cast<long long>(completed_.size()) + 1);
    id = next_id_++;
    completed_.insert(completed_.begin(), {id, std::move(cells)});
  }
  changed(TaskList::completed, true);
  return id;
}

bool TaskQueue::set_cell(TaskList list, TaskId id, int column, const Text& text) {
  if (column < 0 || column >= static_cast<int>(TaskRow().size())) return false;
  {
    std::lock_guard lock(mutex_);
    int i = index_locked(list, id);
    if (i < 0) return false;
    Text& cell = rows_of(list)[i].cells[column];
    // An unchanged cell returns true without notifying anyone.
    if (cell == text) return true;
    cell = text;
  }
  // rows = false: only a cell changed.
  changed(list, false);
  return true;
}

// True only when exactly one row went.
bool TaskQueue::remove(TaskList list, TaskId id) { return remove(list, std::vector<TaskId>{id}) == 1; }

int TaskQueue::remove(TaskList list, const std::vector<TaskId>& ids) {
  int removed = 0;
  {
    std::lock_guard lock(mutex_);
    auto& rows = rows_of(list);
    // remove_if keeps the remaining rows in order; each row is checked against every id given.
    auto gone = std::remove_if(rows.begin(), rows.end(), [&](const QueuedTask& t) {
      return std::find(ids.begin(), ids.end(), t.id) != ids.end();
    });
    removed = static_cast<int>(rows.end() - gone);
    rows.erase(gone, rows.end());
  }
  // Watchers hear nothing when no id matched.
  if (removed) changed(list, true);
  return removed;
}

void TaskQueue::replace(TaskList list, const std::vector<TaskRow>& cells) {
  {
    std::lock_guard lock(mutex_);
    auto& rows = rows_of(list);
    rows.clear();
    // Every restored row gets a fresh id, so ids from before the replace no longer match.
    for (const TaskRow& row : cells) rows.push_back({next_id_++, row});
  }
  changed(list, true);
}

void TaskQueue::renumber_completed() {
  bool any = false;
  {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < completed_.size(); ++i) {
      Text number = Text::number(static_cast<long long>(i) + 1);
      // Rows already carrying their number are skipped; watchers are told only if some number
      // changed.
      if (completed_[i].cells[0] == number) continue;
      completed_[i].cells[0] = number;
      any = true;
    }
  }
  if (any) changed(TaskList::completed, false);
}

int TaskQueue::watch(ChangeCallback callback) {
  std::lock_guard lock(watchers_mutex_);
  watchers_.emplace_back(next_watcher_, std::move(callback));
  // Watcher numbers start at 1 and only grow.
  return next_watcher_++;
}

void TaskQueue::unwatch(int watcher) {
  std::lock_guard lock(watchers_mutex_);
  // An unknown number removes nothing.
  std::erase_if(watchers_, [watcher](const auto& w) { return w.first == watcher; });
}

void TaskQueue::changed(TaskList list, bool rows) {
  // Watchers are called under their own lock so that one removed meanwhile is
  // never called after unwatch returns; they must not change the watchers.
  std::lock_guard lock(watchers_mutex_);
  for (const auto& [id, callback] : watchers_) callback(list, rows);
}

}  // namespace quarrow::download
