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

// A listed size as the program writes every size (util::size_text: "293.0 KB");
// "" for -1 (a folder, a size the service did not give).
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
