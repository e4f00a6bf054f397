// Writes a stream of received bytes into a file in writes of some 64 KiB that
// start and end on page boundaries. Pieces of a few KiB written as they arrive
// (curl hands the body over 16 KiB at a time) would each straddle a page once
// the offset is off a boundary, and the kernel would read and zero partial
// pages for every one of them. Much larger writes are slower again: a buffer
// of a megabyte no longer stays in the CPU's caches between our copy into it
// and the kernel's copy out of it (measured with download_bench).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrow::download {

class BlockWriter {
 public:
  static constexpr size_t kBlock = 1 << 20;
  static constexpr size_t kPage = 4096;
  // Bytes at hand from which a write goes out.
  static constexpr size_t kMinWrite = 64 * 1024;

  // Bytes go to `fd` from `start` on; the caller owns the descriptor.
  explicit BlockWriter(int fd, int64_t start);

  // Once at least kMinWrite bytes are at hand, writes the held bytes and the
  // new ones, straight from `data`, up to the last page boundary, and holds
  // the rest (less than a page); smaller pieces are held until then. False
  // when a write failed.
  bool append(const char* data, size_t size);
  // Writes what is held. False when a write failed.
  bool flush();

  // The offset after the last byte appended (held or written).
  int64_t position() const { return next_ + static_cast<int64_t>(held_.size()); }
  // The offset after the last byte written to the file.
  int64_t flushed() const { return next_; }

 private:
  bool write_out(const char* data, size_t size);

  int fd_;
  int64_t next_;  // file offset of the first byte held
  std::vector<char> held_;
};

}  // namespace quarrow::download
