// A connection's byte stream: plain TCP here, TLS in tls.h. The server reads
// requests and writes answers through it and never touches the socket itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace qs {

class Stream {
 public:
  virtual ~Stream() = default;
  // Bytes received into buf: more than 0, 0 at the end of input, less on error or time-out.
  virtual ssize_t receive(char* buf, size_t size) = 0;
  virtual bool send_all(const char* data, size_t size) = 0;
  // Sends up to `count` bytes of the file from `offset`; how many were sent,
  // 0 or less on error or when the file ends early.
  virtual ssize_t send_file(int file_fd, uint64_t offset, size_t count) = 0;
  // An orderly end of what is sent (TLS: close_notify); the socket is closed by its owner.
  virtual void finish() = 0;
};

class PlainStream : public Stream {
 public:
  explicit PlainStream(int fd) : fd_(fd) {}
  ssize_t receive(char* buf, size_t size) override;
  bool send_all(const char* data, size_t size) override;
  ssize_t send_file(int file_fd, uint64_t offset, size_t count) override;
  void finish() override;

 private:
  int fd_;
};

}  // namespace qs
