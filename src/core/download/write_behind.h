// Writes a stream of received bytes into a file on a thread of its own, so
// that the receiving thread goes back to its socket while the kernel copies
// the bytes before into the page cache: for a fast local answer the writes
// take twice as long as the receives, and in series they add up.
//
// The receiver copies each piece into one of a few fixed buffers and hands a
// full one to the writer; when every buffer waits to be written it waits for
// one to come free, so memory stays at kBuffers × kBuffer whatever the disk's
// speed. Buffers end on page boundaries: a write that straddles a page costs
// the kernel a partial page each time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quarrow::download {

class WriteBehind {
 public:
  // Each as large as curl's receive buffer (TransferOptions::receive_buffer),
  // so one callback's piece fills no more than one and the receiver rarely
  // waits; all eight, 2 MiB, stay in the processor's cache between the
  // receiver's copy and the writer's. From nginx on loopback: 1.21x curl -o
  // with 256 KiB buffers behind a 1 MiB receive buffer, 1.34x with eight of
  // 1 MiB behind it, 1.57x with both at 256 KiB (medians of ten runs).
  static constexpr size_t kBuffer = 256 * 1024;
  static constexpr size_t kBuffers = 8;
  static constexpr size_t kPage = 4096;

  // Bytes go to `fd` from `start` on; the caller owns the descriptor and
  // keeps it open until flush() has returned or this object is gone.
  WriteBehind(int fd, int64_t start);
  // Writes what was handed over, then ends the writer's thread. Bytes of a
  // buffer not handed over are dropped: flush() first to keep them.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Copies the bytes into the buffers, handing each full one to the writer.
  // False once a write has failed (errno is then that write's error); the
  // bytes of the failed write and after it never reach the file.
  bool append(const char* data, size_t size);
  // Hands the buffer being filled to the writer as it is, without waiting for
  // it to be written: what came in reaches the file soon even on a slow link.
  bool hand_over();
  // Waits until every byte appended is in the file. False when a write failed
  // (errno is its error).
  bool flush();

  // The offset after the last byte appended.
  int64_t position() const { return position_; }
  // The offset after the last byte written to the file: everything before it
  // is there, nothing after it is claimed.
  int64_t flushed() const { return flushed_.load(std::memory_order_acquire); }

 private:
  struct Filled {
    size_t buffer;
    size_t size;
    int64_t offset;
  };

  // True once a write failed, with errno set to its error.
  bool failed() const;
  size_t capacity_at(int64_t offset) const;
  void queue_current(std::unique_lock<std::mutex>& lock);
  void write_loop();
  // Writes a buffer at its offset; 0, or the error of the write that failed.
  int write_out(const Filled& filled);

  const int fd_;
  std::unique_ptr<char[]> memory_;
  int64_t position_;
  // The buffer being filled, owned by the receiving thread while it is set.
  size_t current_ = kBuffers;
  size_t fill_ = 0;
  int64_t current_offset_ = 0;

  std::mutex mutex_;
  std::condition_variable to_write_;  // the writer waits for a buffer or the end
  std::condition_variable written_;   // the receiver waits for a free buffer or the queue to drain
  std::deque<Filled> queue_;
  std::vector<size_t> free_;
  bool writing_ = false;
  bool ending_ = false;
  std::atomic<int> error_{0};
  std::atomic<int64_t> flushed_;
  std::thread thread_;
};

}  // namespace quarrow::download
