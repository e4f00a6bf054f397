#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace quarrow::test {

RawConnection::RawConnection(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a peer that already closed into an error here, instead of a
    // SIGPIPE that would end the test process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return fd_ >= 0;
}

template <typename Done>
bool RawConnection::read_while_not(Done done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[65536];
  // The condition is checked first, so data already in received_ satisfies a later read without
  // touching the socket, even after a close.
  while (!done()) {
    if (fd_ < 0 || closed_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // recv gives 0 for an orderly close and a negative value for a reset or other error. The
    // result is still the condition, so read_to_close succeeds here because closed_ was just set.
    if (n <= 0) {
      closed_ = true;
      reset_ = n < 0;
      return done();
    }
    received_.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool RawConnection::read_until(std::string_view marker, int timeout_ms) {
  return read_while_not([&] { return received_.find(marker) != std::string::npos; }, timeout_ms);
}

bool RawConnection::read_at_least(size_t bytes, int timeout_ms) {
  return read_while_not([&] { return received_.size() >= bytes; }, timeout_ms);
}

bool RawConnection::read_to_close(int timeout_ms) {
  return read_while_not([&] { return closed_; }, timeout_ms);
}

// Skips the status line by starting after the first CRLF, then compares only lines whose colon
// sits at name's length. For "Content-Length: 42" and "content-length" the colon is at 14, and the
// value is "42"; only leading spaces are dropped.
std::string RawAnswer::header(std::string_view name) const {
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    const size_t start = pos + 2;
    const size_t end = head.find("\r\n", start);
    const std::string_view line = std::string_view(head).substr(start, end == std::string::npos ? end : end - start);
    const size_t colon = line.find(':');
    if (colon == name.size()) {
      bool same = true;
      for (size_t i = 0; i < colon; ++i)
        same = same && std::tolower(static_cast<unsigned char>(line[i])) == std::tolower(static_cast<unsigned char>(name[i]));
      if (same) {
        std::string_view v = line.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        return std::string(v);
      }
    }
    pos = end;
  }
  return {};
}

RawAnswer split_answer(const std::string& raw) {
  RawAnswer a;
  const size_t end = raw.find("\r\n\r\n");
  a.head = raw.substr(0, end);
  if (end != std::string::npos) a.body = raw.substr(end + 4);
  return a;
}

// For "5\r\nhello\r\n0\r\n\r\n" the result is "hello" with complete true. Input that stops early
// returns what was decoded, including the received part of a chunk cut short. complete is true
// only when CRLF follows the zero-size line directly, so trailer lines leave it false.
std::string dechunk(std::string_view body, bool& complete) {
  complete = false;
  std::string out;
  for (;;) {
    const size_t eol = body.find("\r\n");
    if (eol == std::string_view::npos) return out;
    const size_t size = std::strtoull(std::string(body.substr(0, eol)).c_str(), nullptr, 16);
    body.remove_prefix(eol + 2);
    if (size == 0) {
      complete = body.substr(0, 2) == "\r\n";
      return out;
    }
    out.append(body.substr(0, size));
    if (body.size() < size + 2) return out;
    body.remove_prefix(size + 2);
  }
}

}  // namespace quarrow::test
