// One request for one range of a file, on the calling thread's connection:
// the answer is judged before a byte is written, then written through a slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/download/byte_ranges.h"
#include "core/download/http_answer.h"
#include "core/download/segment_board.h"
#include "core/net/http_client.h"
#include "core/net/rate_limiter.h"
#include "core/text/text.h"

namespace quarrow::download {

struct RangeFetch {
  Text url;
  ByteRange wanted;
  // The server's file: an answer that names another size, ETag or
  // Last-Modified is of another file. Its strong ETag, else its date, goes
  // out as If-Range. Size -1 while unknown.
  FileIdentity identity;
  size_t receive_buffer = 0;
  std::vector<net::RateLimiter*> limits;  // every byte received is taken from each
  const std::atomic<int>* busy = nullptr;     // clear: stop
  const std::atomic<bool>* cancel = nullptr;  // set: stop, also while waiting for the network
  // The first answer of a transfer: called with the server's file and the
  // range the answer holds once it is a usable 206, before anything is
  // written; returns the file descriptor to write to, or -1 to refuse.
  // Without it, `fd` is written.
  std::function<int(const FileIdentity& answer, ByteRange answered)> accept;
  int fd = -1;
};

struct RangeResult {
  enum Kind {
    complete,   // the answer's bytes are all in (it may have covered less than wanted)
    stopped,    // busy cleared or cancelled
    refused,    // the server would not send this range now: a 503, no connection
    cut,        // the answer ended early
    changed,    // the server's file is another one now
    no_ranges,  // the first answer cannot be shared out: a 200, no total size, a 416
    whole,      // a later answer is the whole file (a 200 of the same file): no ranges now
    failed,     // an error answer, a wrong range, the local file
  };
  Kind kind = failed;
  int64_t reached = 0;  // the wanted range is in the file up to here
  net::Failure transport = net::Failure::none;  // of a cut
  Text failure;         // of `failed`; of `refused`, what to say when it cannot be tried again
  int retry_after_ms = 0;
};

RangeResult fetch_range(const RangeFetch& fetch, Slot& slot);

}  // namespace quarrow::download
