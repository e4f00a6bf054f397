// The kinds of failure a download reports, each with an exit status of its
// own in quarrow-cli.
#pragma once

#include <cstdint>

namespace quarrow::download {

enum class FailureKind : std::uint8_t {
  none,            // "ok"
  unreachable,     // no answer, or the connection broke off
  timed_out,       // no answer in time, or the transfer stalled
  certificate,     // the server's certificate was refused
  refused,         // an answer refused: redirects without end, or one too large
  not_understood,  // a page or data where the file was expected
  other,           // the service said no (a dead link), an error status, the local file, the disk
};

}  // namespace quarrow::download
