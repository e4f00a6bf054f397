/*
 * Keeps download and completed rows in two vectors, and what a run showed in a Snapshot, behind
 * one mutex per object, so a run and a test thread can read and change them at once. Out-of-range
 * row or column indexes are ignored, reads of them give an empty TaskRow, and the getters hand
 * back copies.
 */
#include "core/download/memory_rows.h"

namespace quarrow::download {

MemoryTaskRows::MemoryTaskRows(std::vector<TaskRow> downloads, std::vector<TaskRow> completed)
    : downloads_(std::move(downloads)), completed_(std::move(completed)) {}

int MemoryTaskRows::download_count() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(downloads_.size());
}

TaskRow MemoryTaskRows::download_row(int row) {
  std::lock_guard lock(mutex_);
  return row >= 0 && row < static_cast<int>(downloads_.size()) ? downloads_[row] : TaskRow();
}

void MemoryTaskRows::set_download_cell(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  // Only columns 0 to 7 are written; any other column is ignored.
  if (row >= 0 && row < static_cast<int>(downloads_.size()) && column >= 0 && column < 8)
    downloads_[row][column] = text;
}

void MemoryTaskRows::remove_download_row(int row) {
  std::lock_guard lock(mutex_);
  if (row >= 0 && row < static_cast<int>(downloads_.size())) downloads_.erase(downloads_.begin() + row);
}

int MemoryTaskRows::completed_count() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(completed_.size());
}

TaskRow MemoryTaskRows::completed_row(int row) {
  std::lock_guard lock(mutex_);
  return row >= 0 && row < static_cast<int>(completed_.size()) ? completed_[row] : TaskRow();
}

void MemoryTaskRows::insert_completed_row(int row, const TaskRow& cells) {
  std::lock_guard lock(mutex_);
  // An index outside 0..size appends: with two rows, -1 or 99 inserts at position 2.
  if (row < 0 || row > static_cast<int>(completed_.size())) row = static_cast<int>(completed_.size());
  completed_.insert(completed_.begin() + row, cells);
}

void MemoryTaskRows::set_completed_cell(int row, int column, const Text& text) {
  std::lock_guard lock(mutex_);
  if (row >= 0 && row < static_cast<int>(completed_.size()) && column >= 0 && column < 8)
    completed_[row][column] = text;
}

void MemoryTaskRows::append_download(const TaskRow& row) {
  std::lock_guard lock(mutex_);
  downloads_.push_back(row);
}

std::vector<TaskRow> MemoryTaskRows::downloads() {
  std::lock_guard lock(mutex_);
  return downloads_;
}

std::vector<TaskRow> MemoryTaskRows::completed() {
  std::lock_guard lock(mutex_);
  return completed_;
}

void MemoryRunnerHost::set_status(int part, const Text& text, const Text& tooltip) {
  // The hook is copied under the lock and called after it is released, so a hook that calls
  // snapshot or set_status does not block on this mutex.
  std::function<void(int, const Text&)> hook;
  {
    std::lock_guard lock(mutex_);
    // Any other part is dropped before the hook is read, so the hook never hears of it.
    if (part < 0 || part > 3) return;
    s_.status[part] = text;
    if (part == 2) s_.tooltip = tooltip;
    if (part <= 1) s_.status_history.push_back(text);
    hook = hook_;
  }
  if (hook) hook(part, text);
}

void MemoryRunnerHost::show_failure_and_wait(const Text& message) {
  std::lock_guard lock(mutex_);
  s_.messages.push_back(message);
}

void MemoryRunnerHost::set_clipboard(const Text& text) {
  std::lock_guard lock(mutex_);
  s_.clipboard = text;
}

void MemoryRunnerHost::play_completion_sound() {
  std::lock_guard lock(mutex_);
  ++s_.sounds;
}

void MemoryRunnerHost::row_counts_changed() {
  std::lock_guard lock(mutex_);
  ++s_.count_changes;
}

void MemoryRunnerHost::set_running(bool running) {
  std::lock_guard lock(mutex_);
  // Every change is appended, so the on and off order can be checked afterwards.
  s_.running_changes.push_back(running);
}

bool MemoryRunnerHost::resume_enabled() {
  std::lock_guard lock(mutex_);
  // True until set_resume_enabled changes it.
  return resume_;
}

void MemoryRunnerHost::set_resume_enabled(bool on) {
  std::lock_guard lock(mutex_);
  resume_ = on;
}

void MemoryRunnerHost::on_status(std::function<void(int, const Text&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

MemoryRunnerHost::Snapshot MemoryRunnerHost::snapshot() {
  std::lock_guard lock(mutex_);
  // A copy taken under the lock, so the reader sees one consistent state.
  return s_;
}

}  // namespace quarrow::download
