// A raw TCP connection for tests that send exact bytes and read the answer as
// it arrives: a status line while the body is still coming, or how it ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::test {

class RawConnection {
 public:
  explicit RawConnection(uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(std::string_view bytes);
  // Each reads until its condition holds, the server closes or the deadline
  // passes; true when the condition holds.
  bool read_until(std::string_view marker, int timeout_ms = 10000);
  bool read_at_least(size_t bytes, int timeout_ms = 10000);
  bool read_to_close(int timeout_ms = 10000);

  const std::string& received() const { return received_; }
  bool closed() const { return closed_; }
  // The close was a reset, not an orderly end.
  bool reset() const { return reset_; }

 private:
  template <typename Done>
  bool read_while_not(Done done, int timeout_ms);

  int fd_ = -1;
  std::string received_;
  bool closed_ = false;
  bool reset_ = false;
};

// The parts of a raw HTTP/1.1 answer.
struct RawAnswer {
  std::string head;  // status line and header lines, without the blank line
  std::string body;  // every byte after the blank line, as received
  std::string header(std::string_view name) const;  // first of that name (case-insensitive), "" if none
};
RawAnswer split_answer(const std::string& raw);

// The payload of a chunked body; `complete` tells whether the zero-size chunk ended it.
std::string dechunk(std::string_view body, bool& complete);

}  // namespace quarrow::test
