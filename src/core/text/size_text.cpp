#include "core/text/size_text.h"

#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

namespace quarrow::util {

Text format_g13(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.13g", value);
  return buffer;
}

Text size_text(int64_t v) {
  if (v < 1024) return Text::number(v) + " B";
  // One decimal, halves up, 1024-based, as file managers write sizes; the
  // next unit as soon as the one decimal would read 1024.0.
  static const char* const units[] = {" KB", " MB", " GB", " TB", " PB", " EB"};
  double value = static_cast<double>(v) / 1024.0;
  size_t unit = 0;
  auto tenths = [&value] { return std::floor(value * 10.0 + 0.5) / 10.0; };
  while (tenths() >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.1f", tenths());
  return Text::from_bytes(buffer) + Text::from_bytes(units[unit]);
}

}  // namespace quarrow::util

namespace quarrow::util {

int64_t parse_size_text(const Text& text) {
  std::string_view s = text.view();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  auto trim = [&] {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  };
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  trim();
  double scale = 1;
  if (!s.empty() && upper(s.back()) == 'B') s.remove_suffix(1);
  if (!s.empty()) {
    switch (upper(s.back())) {
      case 'K': scale = 1024.0; break;
      case 'M': scale = 1024.0 * 1024; break;
      case 'G': scale = 1024.0 * 1024 * 1024; break;
      case 'T': scale = 1024.0 * 1024 * 1024 * 1024; break;
      default: break;
    }
    if (scale != 1) s.remove_suffix(1);
  }
  trim();
  // Digits with at most one point among them, a digit first (read by hand:
  // the C library's reading follows the locale's decimal sign).
  if (s.empty() || s.front() < '0' || s.front() > '9') return -1;
  double whole = 0, fraction = 0, unit_of_fraction = 1;
  bool point = false;
  for (char c : s) {
    if (c == '.' && !point) point = true;
    else if (c >= '0' && c <= '9') {
      if (point) fraction += (c - '0') * (unit_of_fraction /= 10);
      else whole = whole * 10 + (c - '0');
    } else {
      return -1;
    }
  }
  const double value = (whole + fraction) * scale;
  if (!std::isfinite(value) || value >= 9.0e18) return -1;
  return std::llround(value);
}

}  // namespace quarrow::util
