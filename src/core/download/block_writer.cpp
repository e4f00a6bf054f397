#include "core/download/block_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace quarrow::download {

BlockWriter::BlockWriter(int fd, int64_t start) : fd_(fd), next_(start) { held_.reserve(kMinWrite + kPage); }

bool BlockWriter::append(const char* data, size_t size) {
  const size_t at_hand = held_.size() + size;
  const size_t tail = static_cast<size_t>((next_ + static_cast<int64_t>(at_hand)) % static_cast<int64_t>(kPage));
  if (at_hand < kMinWrite || size < tail) {
    held_.insert(held_.end(), data, data + size);
    return true;
  }
  // Up to the last page boundary; the tail waits for the next bytes.
  const size_t direct = size - tail;
  if (!write_out(data, direct)) return false;
  held_.assign(data + direct, data + size);
  return true;
}

bool BlockWriter::flush() { return held_.empty() || write_out(nullptr, 0); }

// Writes the held bytes followed by `size` bytes of `data`, in one call when it can.
bool BlockWriter::write_out(const char* data, size_t size) {
  iovec parts[2] = {{held_.data(), held_.size()}, {const_cast<char*>(data), size}};
  iovec* first = parts;
  int count = size > 0 ? 2 : 1;
  const size_t total = held_.size() + size;
  for (size_t done = 0; done < total;) {
    const ssize_t n = ::pwritev(fd_, first, count, next_ + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    // A short write: on from where it stopped.
    for (size_t left = static_cast<size_t>(n); left > 0 && count > 0;) {
      const size_t step = left < first->iov_len ? left : first->iov_len;
      first->iov_base = static_cast<char*>(first->iov_base) + step;
      first->iov_len -= step;
      left -= step;
      if (first->iov_len == 0) ++first, --count;
    }
  }
  next_ += static_cast<int64_t>(total);
  held_.clear();
  return true;
}

}  // namespace quarrow::download
