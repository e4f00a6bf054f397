// What an answer for a file's bytes must be before a byte of it is written:
// of about the size the share page announced, not a web page instead of the
// file, and of a size the save folder can hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.h"

namespace quarrow::download {

// The byte counts a size text such as "3.0 M", "532 B" or "1.13 MB" stands
// for: its last digit's rounding either way, in units of 1000 or 1024.
struct SizeBounds {
  int64_t least = 0;
  int64_t most = 0;
  bool contains(int64_t bytes) const { return bytes >= least && bytes <= most; }
};
// Nothing for a text that names no size ("等待计算", "未知", "").
std::optional<SizeBounds> announced_size(const Text& size_text);

// A name a web page is saved under (.html, .php …): such a file may well be text/html.
bool names_web_page(const Text& file_name);
// The answer's Content-Type is text/html.
bool is_html(const std::vector<std::string>& header_lines);
// The text of a page's <title> (HTML entities read, blanks joined, at most
// 60 characters); "" when there is none.
Text page_title(std::string_view body);

// Why the save folder cannot hold a file of `total` bytes of which `held` are
// in it already: beyond its free space, or beyond the largest file it may hold.
struct RoomShortage {
  int64_t needed = 0;     // the bytes to write, or the file's size
  int64_t available = 0;  // the free space, or the largest file
  bool file_limit = false;
};
std::optional<RoomShortage> room_shortage(const std::string& local_path, int64_t total, int64_t held);

// A byte count in words: "3.25 MB", or the bytes themselves past what size_text shows.
Text bytes_text(int64_t bytes);

}  // namespace quarrow::download
