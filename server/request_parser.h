// Reading requests from bytes: the head (request line and header lines) and
// the body (by Content-Length or chunked). Works on buffers, not sockets, so
// the server feeds it what it receives and the fuzz target feeds it anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http_message.h"

namespace qs {

inline constexpr size_t kMaxHeadBytes = 64 * 1024;
inline constexpr size_t kMaxBodyBytes = 160ull * 1024 * 1024;

enum class ParseStatus { incomplete, ok, error };

struct RequestHead {
  ParseStatus status = ParseStatus::incomplete;
  int error_status = 0;  // the status to refuse the request with, when status is error
  size_t size = 0;       // bytes of the head, its closing blank line included
  bool chunked = false;
  uint64_t length = 0;   // Content-Length, when not chunked
  bool expect_continue = false;
};

// Parses the head at the start of `data` into `req` (every field but body,
// peer_ip and connection). Incomplete until the blank line has arrived.
RequestHead parse_request_head(std::string_view data, HttpRequest& req);

// Whether the connection stays open after the answer, by version and Connection header.
bool wants_keep_alive(const HttpRequest& req);

// Collects a body from pieces of input as they arrive.
class BodyDecoder {
 public:
  explicit BodyDecoder(const RequestHead& head);

  // Takes what it can from the front of `data` and says how much in `used`;
  // bytes of an unfinished line are left for the next call.
  ParseStatus feed(std::string_view data, size_t& used);
  int error_status() const { return error_status_; }
  std::string take_body() { return std::move(body_); }

 private:
  enum class State { size_line, data, data_end, trailer, done };
  ParseStatus fail(int status);

  bool chunked_;
  State state_;
  uint64_t left_ = 0;  // bytes of the current chunk, or of the whole body
  size_t trailer_bytes_ = 0;
  int error_status_ = 0;
  std::string body_;
};

}  // namespace qs
