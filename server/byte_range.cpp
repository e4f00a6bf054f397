/*
 * Parses a one-range Range header against a known size, and checks an If-Range value against a
 * file's current validators. Any Range form it does not accept gives the default result, which
 * asks for the whole file.
 */
#include "byte_range.h"

#include <algorithm>

#include "form.h"
#include "http_text.h"

namespace qs {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ByteRange unsatisfiable() {
  ByteRange r;
  r.kind = ByteRange::unsatisfiable;
  return r;
}

ByteRange partial(uint64_t first, uint64_t last) {
  ByteRange r;
  r.kind = ByteRange::partial;
  r.first = first;
  r.last = last;
  return r;
}

}  // namespace

// The "bytes=" prefix is matched case-insensitively. With size 1000: "bytes=-300" gives 700..999,
// "bytes=-5000" is capped to 0..999, "bytes=500-" gives 500..999, "bytes=900-2000" is clipped to
// 900..999, and "bytes=1000-" is unsatisfiable.
ByteRange parse_range(std::string_view value, uint64_t size) {
  if (lower_ascii(value.substr(0, 6)) != "bytes=") return {};
  std::string_view wanted = value.substr(6);
  while (!wanted.empty() && wanted.front() == ' ') wanted.remove_prefix(1);
  while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
  if (wanted.find(',') != std::string_view::npos) return {};
  size_t dash = wanted.find('-');
  if (dash == std::string_view::npos) return {};
  std::string_view a = wanted.substr(0, dash), b = wanted.substr(dash + 1);
  int64_t av = 0, bv = 0;
  if (a.empty()) {
    // A suffix length of zero, or any suffix on an empty file, cannot be satisfied and gives 416
    // rather than the whole file.
    if (!all_digits(b) || !parse_int(b, bv)) return {};
    if (bv == 0 || size == 0) return unsatisfiable();
    return partial(size - std::min<uint64_t>(size, static_cast<uint64_t>(bv)), size - 1);
  }
  if (!all_digits(a) || !parse_int(a, av)) return {};
  // An end before the start makes the header malformed, so the whole file is served instead of a
  // 416.
  if (!b.empty() && (!all_digits(b) || !parse_int(b, bv) || bv < av)) return {};
  const uint64_t first = static_cast<uint64_t>(av);
  if (first >= size) return unsatisfiable();
  return partial(first, b.empty() ? size - 1 : std::min<uint64_t>(static_cast<uint64_t>(bv), size - 1));
}

bool if_range_holds(std::string_view if_range, const Validators& current) {
  std::string_view v = trim_blanks(if_range);
  // A weak tag never matches: If-Range needs strong comparison.
  if (v.substr(0, 2) == "W/") return false;
  // A quoted value is an entity tag and must equal the current one byte for byte, quotes included.
  if (!v.empty() && v.front() == '"') return v == current.etag;
  // Any other value must parse as an HTTP date equal to the last change to the second.
  auto date = parse_http_date(v);
  return date && *date == current.last_modified;
}

}  // namespace qs
