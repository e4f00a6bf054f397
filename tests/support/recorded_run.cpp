/*
 * Implements the test host for the runner: it seeds the queue's two lists, watches the run status
 * and records what a run showed into a Snapshot guarded by mutex_. Host callbacks and
 * status_changed may run on the runner's thread, so every write to the snapshot, and every read
 * through snapshot(), takes the lock.
 */
#include "recorded_run.h"

namespace quarrow::testing {

using download::TaskList;
using download::TaskRow;

RecordedRun::RecordedRun(const std::vector<TaskRow>& downloads, const std::vector<TaskRow>& completed) {
  queue.replace(TaskList::download, downloads);
  queue.replace(TaskList::completed, completed);
  last_ = status.get();
  s_.status = last_.text;
  s_.tooltip = last_.tooltip;
  // The watch comes last, after last_ holds the current parts, so the first notification is
  // compared against them.
  watcher_ = status.watch([this] { status_changed(); });
}

RecordedRun::~RecordedRun() { status.unwatch(watcher_); }

std::vector<TaskRow> RecordedRun::downloads() const {
  std::vector<TaskRow> rows;
  for (const auto& t : queue.tasks(TaskList::download)) rows.push_back(t.cells);
  return rows;
}

std::vector<TaskRow> RecordedRun::completed() const {
  std::vector<TaskRow> rows;
  for (const auto& t : queue.tasks(TaskList::completed)) rows.push_back(t.cells);
  return rows;
}

void RecordedRun::append_download(const TaskRow& row) { queue.append(TaskList::download, row); }

void RecordedRun::on_status(std::function<void(int, const Text&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void RecordedRun::status_changed() {
  const download::RunStatus::Parts now = status.get();
  std::vector<std::pair<int, Text>> changed;
  std::function<void(int, const Text&)> hook;
  {
    std::lock_guard lock(mutex_);
    for (int part = 0; part < 4; ++part) {
      if (now.text[part] == last_.text[part]) continue;
      changed.emplace_back(part, now.text[part]);
      if (part < 2) s_.status_history.push_back(now.text[part]);
    }
    if (now.running != last_.running) s_.running_changes.push_back(now.running);
    s_.status = now.text;
    s_.tooltip = now.tooltip;
    last_ = now;
    hook = hook_;
  }
  // The hook runs after the lock is released, from a copy taken under it, so a hook may call
  // snapshot() or on_status() without deadlocking on the non-recursive mutex.
  if (hook)
    for (const auto& [part, text] : changed) hook(part, text);
}

RecordedRun::Snapshot RecordedRun::snapshot() const {
  std::lock_guard lock(mutex_);
  return s_;
}

void RecordedRun::copy_to_clipboard(const Text& text) {
  std::lock_guard lock(mutex_);
  s_.clipboard = text;
}

void RecordedRun::completion_sound() {
  std::lock_guard lock(mutex_);
  ++s_.sounds;
}

void RecordedRun::ask(std::shared_ptr<download::UserQuestion> question) {
  {
    std::lock_guard lock(mutex_);
    s_.messages.push_back(question->message());
  }
  if (on_question) on_question(question);
  else question->answer();
}

}  // namespace quarrow::testing
