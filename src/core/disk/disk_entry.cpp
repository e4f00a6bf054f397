/*
 * Turns the service's size and time texts into values to show and sort. time_order reads an
 * absolute date with an optional clock time, or a relative Chinese phrase measured back from
 * `now`, into local wall-clock seconds counted as if they were UTC. local_now supplies `now` on
 * the same scale. The small parsers take numbers and literal prefixes off the front of a
 * string_view, so each step consumes what it read.
 */
#include "core/disk/disk_entry.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "core/text/size_text.h"

namespace quarrow::disk {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits of `s` as a number, taken off `s`; -1 when there are
// none or too many.
int64_t take_number(std::string_view& s) {
  size_t n = 0;
  int64_t value = 0;
  while (n < s.size() && digit(s[n])) {
    // A 19th digit fails, so the value stays below 10^18, inside int64_t.
    if (n == 18) return -1;
    value = value * 10 + (s[n] - '0');
    ++n;
  }
  if (n == 0) return -1;
  s.remove_prefix(n);
  return value;
}

bool take(std::string_view& s, std::string_view prefix) {
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Counting years from March puts the leap day at the end of the year. For example, 1970-01-01
  // gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "HH:MM" or "HH:MM:SS" as seconds; 0 for nothing, -1 for anything else.
int64_t clock_seconds(std::string_view s) {
  s = trimmed(s);
  if (s.empty()) return 0;
  const int64_t h = take_number(s);
  if (h < 0 || h > 23 || !take(s, ":")) return -1;
  const int64_t m = take_number(s);
  if (m < 0 || m > 59) return -1;
  int64_t sec = 0;
  // Without a second colon sec stays 0. A colon with no digits after it makes sec -1, which fails;
  // values up to 60 are accepted.
  if (take(s, ":")) sec = take_number(s);
  if (sec < 0 || sec > 60 || !s.empty()) return -1;
  return h * 3600 + m * 60 + sec;
}

int64_t date_order(std::string_view s) {
  const int64_t y = take_number(s);
  if (y < 1 || y > 9999 || !take(s, "-")) return kUnknownTime;
  const int64_t m = take_number(s);
  if (m < 1 || m > 12 || !take(s, "-")) return kUnknownTime;
  const int64_t d = take_number(s);
  if (d < 1 || d > 31) return kUnknownTime;
  const int64_t clock = clock_seconds(s);
  if (clock < 0) return kUnknownTime;
  return days_from_civil(y, m, d) * 86400 + clock;
}

}  // namespace

Text size_text_of(int64_t bytes) { return bytes < 0 ? Text() : util::size_text(bytes); }

int64_t time_order(const Text& text, int64_t now) {
  std::string_view s = trimmed(text.view());
  // A leading digit with a dash marks a date. "5 分钟前" has a digit but no dash, so it falls through
  // to the relative units.
  if (!s.empty() && digit(s.front()) && s.find('-') != std::string_view::npos) return date_order(s);
  if (s == "刚刚"_t.view()) return now;
  for (const auto& [word, days] : {std::pair{"昨天"_t, 1}, std::pair{"前天"_t, 2}}) {
    std::string_view rest = s;
    if (!take(rest, word.view())) continue;
    // An empty rest gives 0, so a bare "昨天" passes and counts a whole day back from now. For
    // example, "昨天 12:30" at day 19000 gives (19000-1)*86400 + 45000.
    const int64_t clock = clock_seconds(rest);
    if (clock < 0) return kUnknownTime;
    // With a clock time, that day at that time; without, a day before now.
    return rest.empty() ? now - days * 86400 : (now / 86400 - days) * 86400 + clock;
  }
  const int64_t n = take_number(s);
  if (n < 0) return kUnknownTime;
  s = trimmed(s);
  const std::pair<Text, int64_t> units[] = {
      {"秒前"_t, 1}, {"分钟前"_t, 60}, {"分前"_t, 60}, {"小时前"_t, 3600}, {"天前"_t, 86400}};
  for (const auto& [word, seconds] : units)
    if (s == word.view()) return now - n * seconds;
  return kUnknownTime;
}

int64_t local_now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // timegm reads the local broken-down time as if it were UTC, so the result counts local
  // wall-clock seconds, the scale date_order produces.
  return static_cast<int64_t>(timegm(&local));
}

}  // namespace quarrow::disk
