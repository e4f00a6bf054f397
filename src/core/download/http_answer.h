// What a download reads off an answer's header lines: a header's value, a
// byte count, the Content-Range, and the validators that identify the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::download {

// The first header of that name (case-insensitive), value trimmed.
std::optional<std::string_view> header_value(const std::vector<std::string>& lines, std::string_view name);
// A decimal count with nothing around it; -1 otherwise.
int64_t parse_count(std::string_view s);

// How long to wait before asking again after a 503: its Retry-After seconds,
// held between half a second (also without one) and two seconds.
int retry_delay_ms(const std::vector<std::string>& lines);

struct ContentRange {
  int64_t first = -1;  // -1 for "*"
  int64_t last = -1;
  int64_t size = -1;   // -1 for "*"
};
// "bytes A-B/N", "bytes A-B/*", "bytes */N"; nothing for anything else.
std::optional<ContentRange> parse_content_range(std::string_view value);

// What identifies the server's file: its size and validators, from the answer
// a transfer began with. A resume checks the server still has that file.
struct FileIdentity {
  int64_t size = -1;          // -1 unknown
  std::string etag;           // as sent, quotes included; "" none
  std::string last_modified;  // as sent; "" none
  // A weak ETag ("W/…") may stay the same across changes of content.
  bool strong_etag() const { return !etag.empty() && etag.rfind("W/", 0) != 0; }
  // What a resume sends as If-Range (RFC 9110 13.1.5): the strong ETag, else
  // the Last-Modified date; "" when there is neither.
  std::string if_range() const { return strong_etag() ? etag : last_modified; }
  // An answer is of this file unless something it names differs: the size,
  // the ETag (weak or strong; one this file has must come again, a 206
  // carries it as a 200 would) or the Last-Modified date. Without validators
  // only the size is checked.
  bool same_file(const FileIdentity& answer) const;
};
// The validators of an answer (size left to the caller).
FileIdentity validators_of(const std::vector<std::string>& lines);

}  // namespace quarrow::download
