/*
 * Plain-TCP Stream. Each call retries when a signal interrupts it (EINTR) and otherwise passes the
 * system call's result straight back.
 */
#include "stream.h"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <cerrno>

namespace qs {

ssize_t PlainStream::receive(char* buf, size_t size) {
  for (;;) {
    ssize_t n = ::recv(fd_, buf, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool PlainStream::send_all(const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE. The loop covers partial
    // sends.
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t PlainStream::send_file(int file_fd, uint64_t offset, size_t count) {
  off_t off = static_cast<off_t>(offset);
  for (;;) {
    // sendfile reads from off rather than the file's own position.
    ssize_t n = ::sendfile(fd_, file_fd, &off, count);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Only the sending side is shut; the descriptor stays open for its owner to close.
void PlainStream::finish() { ::shutdown(fd_, SHUT_WR); }

}  // namespace qs
