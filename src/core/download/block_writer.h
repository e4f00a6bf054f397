// Writes a stream of received bytes into a file in large blocks at page-aligned
// offsets. Pieces of a few KiB written as they arrive would each straddle a
// page once the offset is off a boundary, and the kernel would read and zero
// partial pages for every one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarrow::download {

class BlockWriter {
 public:
  static constexpr size_t kBlock = 1 << 20;
  static constexpr size_t kPage = 4096;

  // Bytes go to `fd` from `start` on; the caller owns the descriptor.
  BlockWriter(int fd, int64_t start, size_t block = kBlock);

  // Buffers the bytes; whole blocks reach the file as they fill. False when a
  // write failed.
  bool append(const char* data, size_t size);
  // Writes what is buffered. False when a write failed.
  bool flush();

  // The offset after the last byte appended (buffered or written).
  int64_t position() const { return next_ + static_cast<int64_t>(buffer_.size()); }
  // The offset after the last byte written to the file.
  int64_t flushed() const { return next_; }

 private:
  bool write_buffer();

  int fd_;
  int64_t next_;  // file offset of the buffer's first byte
  size_t block_;
  std::vector<char> buffer_;
};

}  // namespace quarrow::download
