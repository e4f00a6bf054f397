/*
 * Provides low-level HTTP text helpers: ASCII case-insensitive comparison, blank trimming, token
 * checks and header-line splitting, length-bounded hex and decimal parsing, and HTTP date
 * formatting and parsing. The helpers keep no state, and split_header builds on trim_blanks and
 * is_token. The number parsers cap their digit counts so the result cannot overflow.
 */
#include "http_text.h"

#include <algorithm>
#include <cstring>

namespace qs {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_token_char(char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // For '\0', strchr would find the string's own terminator, so NUL is excluded explicitly.
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

bool split_header(std::string_view line, std::string_view& name, std::string_view& value) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  // The name is not trimmed: in "Host : x" the name keeps its space and fails the token test.
  name = line.substr(0, colon);
  value = trim_blanks(line.substr(colon + 1));
  return is_token(name);
}

bool parse_hex(std::string_view s, uint64_t& out) {
  // At most 15 hex digits, or 60 bits, so out never overflows; "ff" gives 255.
  if (s.empty() || s.size() > 15) return false;
  out = 0;
  for (char c : s) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else return false;
    out = out * 16 + static_cast<uint64_t>(v);
  }
  return true;
}

bool parse_dec(std::string_view s, uint64_t& out) {
  // At most 18 digits keeps the value below 10^18, well under the uint64 limit.
  if (s.empty() || s.size() > 18) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

std::string http_date(time_t t) {
  char buf[64];
  struct tm tm {};
  // gmtime_r gives UTC fields, matching the fixed "GMT" suffix of the format.
  gmtime_r(&t, &tm);
  strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

std::optional<time_t> parse_http_date(std::string_view text) {
  // IMF-fixdate, then the obsolete RFC 850 and asctime forms.
  static const char* const kForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"};
  const std::string s(trim_blanks(text));
  for (const char* form : kForms) {
    struct tm tm {};
    // strptime must consume the whole trimmed text; leftover characters reject that form and the
    // next one is tried.
    const char* end = strptime(s.c_str(), form, &tm);
    // timegm reads the parsed fields as UTC, not local time.
    if (end && *end == '\0') return timegm(&tm);
  }
  return std::nullopt;
}

}  // namespace qs
