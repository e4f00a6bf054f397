#include "core/download/block_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quarrow::download {

BlockWriter::BlockWriter(int fd, int64_t start, size_t block) : fd_(fd), next_(start), block_(block) {
  buffer_.reserve(block_);
}

bool BlockWriter::append(const char* data, size_t size) {
  while (size > 0) {
    // The first block ends at a page boundary; every later one starts on one.
    const size_t room = block_ - static_cast<size_t>(next_ % kPage) - buffer_.size();
    const size_t n = std::min(room, size);
    buffer_.insert(buffer_.end(), data, data + n);
    data += n;
    size -= n;
    if (buffer_.size() + static_cast<size_t>(next_ % kPage) == block_ && !write_buffer()) return false;
  }
  return true;
}

bool BlockWriter::flush() { return buffer_.empty() || write_buffer(); }

bool BlockWriter::write_buffer() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done, next_ + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  next_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
  return true;
}

}  // namespace quarrow::download
