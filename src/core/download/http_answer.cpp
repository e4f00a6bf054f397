/*
 * Reads the facts a download needs from raw header lines: header lookup, strict counts, a bounded
 * Retry-After delay, Content-Range bounds that cannot overflow, and comparison of the validators
 * that tell whether a resume still meets the same file.
 */
#include "core/download/http_answer.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

namespace quarrow::download {

std::optional<std::string_view> header_value(const std::vector<std::string>& lines, std::string_view name) {
  for (const auto& line : lines) {
    // The name must be followed directly by ':', so "ETag : x" does not match; the size check
    // keeps line[name.size()] in range.
    if (line.size() <= name.size() || line[name.size()] != ':') continue;
    if (strncasecmp(line.data(), name.data(), name.size()) != 0) continue;
    std::string_view v(line);
    v.remove_prefix(name.size() + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  }
  return std::nullopt;
}

int64_t parse_count(std::string_view s) {
  int64_t v = -1;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Leading spaces, trailing bytes, an empty string or a minus sign all give -1; "12a" gives -1.
  if (ec != std::errc() || end != s.data() + s.size() || v < 0) return -1;
  return v;
}

int retry_delay_ms(const std::vector<std::string>& lines) {
  constexpr int64_t kLeastMs = 500, kMostMs = 2000;
  auto v = header_value(lines, "Retry-After");
  const int64_t seconds = v ? parse_count(*v) : -1;
  // A missing or unreadable header gives 500 ms; otherwise 0 gives 500, 1 gives 1000, and 2 or
  // more gives 2000.
  if (seconds < 0) return kLeastMs;
  // Compared before it is multiplied: a delay of 2^62 seconds must not overflow.
  return static_cast<int>(seconds >= kMostMs / 1000 ? kMostMs : std::max(seconds * 1000, kLeastMs));
}

std::optional<ContentRange> parse_content_range(std::string_view v) {
  if (v.size() < 6 || strncasecmp(v.data(), "bytes ", 6) != 0) return std::nullopt;
  v.remove_prefix(6);
  size_t slash = v.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  ContentRange r;
  std::string_view span = v.substr(0, slash), size = v.substr(slash + 1);
  if (size != "*" && (r.size = parse_count(size)) < 0) return std::nullopt;
  if (span == "*") return r;
  size_t dash = span.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  r.first = parse_count(span.substr(0, dash));
  r.last = parse_count(span.substr(dash + 1));
  // last + 1 is the end of the range: it must fit too.
  if (r.first < 0 || r.last < r.first || r.last == INT64_MAX || (r.size >= 0 && r.last >= r.size)) return std::nullopt;
  return r;
}

bool FileIdentity::same_file(const FileIdentity& answer) const {
  // A side that lacks the size, ETag or date cannot contradict the other, but an ETag this side
  // holds must come back unchanged.
  if (size >= 0 && answer.size >= 0 && size != answer.size) return false;
  if (!etag.empty() && answer.etag != etag) return false;
  return last_modified.empty() || answer.last_modified.empty() || answer.last_modified == last_modified;
}

FileIdentity validators_of(const std::vector<std::string>& lines) {
  FileIdentity id;
  if (auto v = header_value(lines, "ETag")) id.etag = std::string(*v);
  if (auto v = header_value(lines, "Last-Modified")) id.last_modified = std::string(*v);
  return id;
}

}  // namespace quarrow::download
