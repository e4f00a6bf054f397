/*
 * Hands bytes from the receiver to a writer thread. append fills the current buffer and queues it
 * when full; write_loop, on a thread started with the first queued buffer, writes queued buffers
 * in order and puts them back on the free list; flush waits until the queue is empty and no write
 * is under way. One mutex guards the queue, the free list and the flags, while the buffer being
 * filled belongs to the receiver alone. The first write error is kept in error_, stops every later
 * write and is reported by every later call.
 */
#include "core/download/write_behind.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quarrow::download {

// The buffers and the thread come with the first bytes that need them: an
// answer being taken must not wait for them, and a small file is written by
// its flush without a thread at all.
WriteBehind::WriteBehind(int fd, int64_t start) : fd_(fd), position_(start), flushed_(start) {
  // Pushed in reverse so that free_.back() hands out buffer 0 first.
  for (size_t i = kBuffers; i > 0; --i) free_.push_back(i - 1);
}

WriteBehind::~WriteBehind() {
  // With no thread nothing was ever queued, so there is nothing to wait for.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  to_write_.notify_all();
  thread_.join();
}

int WriteBehind::write_out(const Filled& filled) {
  const char* at = memory_.get() + filled.buffer * kBuffer;
  for (size_t done = 0; done < filled.size;) {
    // pwrite at an explicit offset needs no shared file position; a short write loops for the rest
    // of the buffer.
    const ssize_t n = ::pwrite(fd_, at + done, filled.size - done, filled.offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes would loop for ever, so it is reported as a full disk.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
    // Advanced after each partial write, so flushed() grows while a large buffer is still going
    // out.
    flushed_.store(filled.offset + static_cast<int64_t>(done), std::memory_order_release);
  }
  return 0;
}

size_t WriteBehind::capacity_at(int64_t offset) const {
  // Room that makes the buffer end on a page boundary: one starting at offset 5000 holds 262144 −
  // 904 = 261240 bytes, and the next one starts at 266240, which is 65 pages.
  return kBuffer - static_cast<size_t>(offset % static_cast<int64_t>(kPage));
}

bool WriteBehind::failed() const {
  const int error = error_.load();
  if (error == 0) return false;
  errno = error;
  return true;
}

bool WriteBehind::append(const char* data, size_t size) {
  while (size > 0) {
    if (current_ == kBuffers) {
      std::unique_lock lock(mutex_);
      // Waits while all kBuffers are queued or being written, which is what bounds memory; the
      // memory itself is allocated only here, on first use.
      written_.wait(lock, [&] { return !free_.empty() || error_ != 0; });
      if (failed()) return false;
      if (!memory_) memory_.reset(new char[kBuffers * kBuffer]);
      current_ = free_.back();
      free_.pop_back();
      fill_ = 0;
      current_offset_ = position_;
    }
    const size_t room = capacity_at(current_offset_) - fill_;
    const size_t step = std::min(room, size);
    std::memcpy(memory_.get() + current_ * kBuffer + fill_, data, step);
    fill_ += step;
    position_ += static_cast<int64_t>(step);
    data += step;
    size -= step;
    // step equals room only when the buffer is full, so the next piece starts a fresh buffer at a
    // page boundary.
    if (step == room) {
      std::unique_lock lock(mutex_);
      if (failed()) return false;
      queue_current(lock);
    }
  }
  return !failed();
}

void WriteBehind::queue_current(std::unique_lock<std::mutex>&) {
  if (current_ == kBuffers) return;
  if (fill_ > 0) {
    // The thread starts with the first non-empty buffer queued, which is why a flush before then
    // writes inline.
    if (!thread_.joinable()) thread_ = std::thread([this] { write_loop(); });
    queue_.push_back({current_, fill_, current_offset_});
    to_write_.notify_one();
  } else {
    // An empty buffer goes straight back to the free list and is never written.
    free_.push_back(current_);
  }
  current_ = kBuffers;
  fill_ = 0;
}

bool WriteBehind::hand_over() {
  std::unique_lock lock(mutex_);
  if (failed()) return false;
  queue_current(lock);
  return true;
}

bool WriteBehind::flush() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() && !failed() && current_ != kBuffers) {
    // Nothing went to the writer yet: the bytes at hand are written here.
    const int error = fill_ > 0 ? write_out({current_, fill_, current_offset_}) : 0;
    // The buffer is returned whether or not the write worked; an error stays in error_ for every
    // later call.
    free_.push_back(current_);
    current_ = kBuffers;
    fill_ = 0;
    if (error != 0) error_ = error;
  }
  if (!failed()) queue_current(lock);
  // writing_ covers the buffer the writer has already taken off the queue; without it flush could
  // return while that write is still under way.
  written_.wait(lock, [&] { return (queue_.empty() && !writing_) || error_ != 0; });
  return !failed();
}

void WriteBehind::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    to_write_.wait(lock, [&] { return !queue_.empty() || ending_; });
    if (queue_.empty()) return;
    const Filled next = queue_.front();
    queue_.pop_front();
    writing_ = true;
    // The lock is dropped for the write so that the receiver can fill and queue other buffers in
    // the meantime.
    lock.unlock();
    const int error = write_out(next);
    lock.lock();
    writing_ = false;
    free_.push_back(next.buffer);
    if (error != 0 && error_ == 0) error_ = error;
    // After a failed write nothing more may reach the file: it would leave a gap.
    if (error_ != 0)
      for (; !queue_.empty(); queue_.pop_front()) free_.push_back(queue_.front().buffer);
    written_.notify_all();
  }
}

}  // namespace quarrow::download
