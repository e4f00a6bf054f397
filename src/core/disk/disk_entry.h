// A folder or file of a disk listing, decoded once from the service's answers:
// what the windows and the command line show and sort is read from these
// fields, never parsed back out of display texts.
#pragma once

#include <cstdint>
#include <limits>

#include "core/text/text.h"

namespace quarrow::disk {

struct DiskEntry {
  Text id;  // as the service gave it, never turned into a number
  Text name;
  Text time;         // the service's text: "2024-03-01", "3 分钟前"; "" for folders
  Text description;  // a folder's description; a file's "is_des" (whether it has one)
  int64_t size = -1;  // in bytes; -1 for folders and sizes the service did not give
  bool folder = false;
};

// A size as the service writes it ("532 B", "1.2 K", "3.4 M", "2.0 G", also
// "10.5 MB", "1 GB", "0.5T": 1024-based, blanks around the unit allowed) in
// bytes; -1 when the text is no size.
int64_t size_bytes(const Text& text);

// A byte count as the service writes it: "532 B", "1.2 K", "3.4 M", "2.0 G";
// "" for -1. The service's own texts come back unchanged through size_bytes.
Text size_text_of(int64_t bytes);

// When a time text says, in seconds of local wall-clock time since 1970, to
// order entries by: a date "2024-03-01" (with an optional "12:30[:45]"), or a
// time before `now` ("刚刚", "20 秒前", "5 分钟前", "3 小时前", "2 天前", "昨天",
// "前天"). kUnknownTime for anything else.
inline constexpr int64_t kUnknownTime = std::numeric_limits<int64_t>::min();
int64_t time_order(const Text& text, int64_t now);

// The local wall-clock time now, in the seconds time_order counts.
int64_t local_now();

}  // namespace quarrow::disk
