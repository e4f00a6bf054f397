// The request for a direct file's bytes, as every transfer sends it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/net/http_client.h"
#include "core/net/rate_limiter.h"
#include "core/text/text.h"

namespace quarrow::download {

// A GET of url with the transfer's header lines (no Range yet).
net::HttpRequest file_request(const Text& url, size_t receive_buffer, const std::atomic<bool>* cancel);

// Every byte of the answer taken from each of `limits` (the program's, the
// task's), the wait ended by the busy or cancel flag. While a limit is on, curl
// reads in small pieces, so connections take turns often.
void pace_request(net::HttpRequest& request, const std::vector<net::RateLimiter*>& limits,
                  const std::atomic<int>* busy);

// Waits `ms` before a refused request is asked again; false (at once) when
// the busy flag is found clear or the cancel flag set meanwhile.
bool wait_to_ask_again(int ms, const std::atomic<int>* busy, const std::atomic<bool>* cancel);

// "Range:bytes=FIRST-" or, with an end, "Range:bytes=FIRST-LAST" for [first, end).
std::string range_line(int64_t first, int64_t end = -1);

}  // namespace quarrow::download
