/*
 * Keeps the shared state of a transfer in pieces behind one board mutex, plus a mutex per slot,
 * which is always taken after the board's. Connections take pieces from a deque, put them down or
 * give them back, and wake waiters through one condition variable. Each slot writes one answer
 * through its BlockWriter until retire() folds the flushed range into the done ranges.
 */
#include "core/download/segment_board.h"

#include <algorithm>

namespace quarrow::download {

void Slot::begin(int fd, int64_t start) {
  std::lock_guard lock(mutex_);
  writer_.emplace(fd, start);
  start_ = start;
}

bool Slot::append(const char* data, size_t size) {
  std::lock_guard lock(mutex_);
  // Expects begin() since the last retire, so that a writer exists.
  return writer_->append(data, size);
}

bool Slot::flush() {
  std::lock_guard lock(mutex_);
  // A free slot has nothing buffered and counts as flushed.
  return !writer_ || writer_->flush();
}

SegmentBoard::SegmentBoard(std::vector<ByteRange> done, int slots) : done_(normalized(std::move(done))) {
  done_bytes_ = byte_count(done_);
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
}

void SegmentBoard::plan(const std::vector<ByteRange>& pieces) {
  std::lock_guard lock(mutex_);
  for (const ByteRange& r : pieces) queue_.push_back({r, 0});
  // Counts the plan's caller as working, so take() waits on its possible give_back instead of
  // finding nothing left.
  working_ = 1;
}

std::optional<Piece> SegmentBoard::take(bool front) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ending_ || !queue_.empty() || working_ == 0; });
  // Returns nothing when the transfer is ending, or when the queue is empty and no connection
  // works on a piece.
  if (ending_ || queue_.empty()) return std::nullopt;
  Piece piece = front ? queue_.front() : queue_.back();
  if (front) queue_.pop_front();
  else queue_.pop_back();
  ++working_;
  return piece;
}

void SegmentBoard::put_down() {
  std::lock_guard lock(mutex_);
  --working_;
  changed_.notify_all();
}

bool SegmentBoard::give_back(const Piece& piece) {
  std::lock_guard lock(mutex_);
  // When ending, even the last worker gives its piece back, and true lets it leave.
  if (working_ <= 1 && !ending_) return false;
  // In file order, so the first connection's next piece is the one after its bytes.
  auto at = std::find_if(queue_.begin(), queue_.end(),
                         [&](const Piece& p) { return p.range.first > piece.range.first; });
  queue_.insert(at, piece);
  --working_;
  changed_.notify_all();
  return true;
}

void SegmentBoard::retire(Slot& slot) {
  std::lock_guard lock(mutex_);
  std::lock_guard slot_lock(slot.mutex_);
  if (!slot.writer_) return;
  // Only flushed bytes count, since buffered ones are not yet in the file.
  const ByteRange written{slot.start_, slot.writer_->flushed()};
  if (written.size() > 0) {
    done_.push_back(written);
    done_ = normalized(std::move(done_));
    done_bytes_ = byte_count(done_);
  }
  slot.writer_.reset();
}

bool SegmentBoard::flush_all() {
  bool ok = true;
  // flush() comes first, so every slot is written out even after one fails.
  for (auto& slot : slots_) ok = slot->flush() && ok;
  return ok;
}

std::vector<ByteRange> SegmentBoard::done() {
  std::lock_guard lock(mutex_);
  std::vector<ByteRange> all = done_;
  for (auto& slot : slots_) {
    std::lock_guard slot_lock(slot->mutex_);
    if (slot->writer_) all.push_back({slot->start_, slot->writer_->flushed()});
  }
  return normalized(std::move(all));
}

int64_t SegmentBoard::bytes() {
  std::lock_guard lock(mutex_);
  int64_t n = done_bytes_;
  for (auto& slot : slots_) {
    std::lock_guard slot_lock(slot->mutex_);
    // position() includes bytes still buffered, unlike done(), which uses only flushed ones.
    if (slot->writer_) n += slot->writer_->position() - slot->start_;
  }
  return n;
}

void SegmentBoard::end(BoardEnd why, const Text& failure) {
  std::lock_guard lock(mutex_);
  if (end_ == BoardEnd::none) {
    end_ = why;
    failure_ = failure;
  }
  ending_ = true;
  changed_.notify_all();
}

BoardEnd SegmentBoard::ended_by() {
  std::lock_guard lock(mutex_);
  return end_;
}

Text SegmentBoard::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace quarrow::download
