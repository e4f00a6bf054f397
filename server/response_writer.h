// Sends an HttpResponse on a stream: the header block, then the body with its
// framing (length, close-delimited or chunked), pace and early cut.
#pragma once

#include <atomic>
#include <cstdint>

#include "http_message.h"
#include "stream.h"

namespace qs {

struct WriteContext {
  const std::atomic<bool>& running;    // a stopping server ends slow answers
  std::atomic<uint64_t>& file_bytes;   // body bytes of file answers sent, counted here
  size_t file_step = 0;                // at most this much of a file per send; 0: the default
};

// False when the connection must end now (a send failed, or the body was cut).
// A HEAD request gets the header block only.
bool write_response(Stream& out, const HttpRequest* req, HttpResponse& resp, const WriteContext& ctx);

}  // namespace qs
