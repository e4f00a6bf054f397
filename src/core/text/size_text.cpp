#include "core/text/size_text.h"

#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quarrow::util {

Text format_g13(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.13g", value);
  return buffer;
}

Text size_text(int64_t v) {
  if (v < 1024) return Text::number(v) + " B";
  struct Unit {
    double limit;
    double divisor;
    const char* name;
  };
  // The two upper limits are compared in floating point with a small tolerance;
  // the last is the decimal constant 1125899906843000, not 2^50.
  static const Unit units[] = {
      {1048576.0, 1024.0, " KB"},
      {1073741824.0, 1048576.0, " MB"},
      {1099511627776.0, 1073741824.0, " GB"},
      {1125899906843000.0, 1099511627776.0, " TB"},
  };
  double value = static_cast<double>(v);
  for (const Unit& unit : units) {
    if (value - unit.limit < -1e-7) {
      double q = value / unit.divisor + 1e-12;
      double rounded = std::floor(q * 100.0 + 0.5) / 100.0;
      return format_g13(rounded) + Text::from_bytes(unit.name);
    }
  }
  return "0B";
}

}  // namespace quarrow::util

namespace quarrow::util {

int64_t parse_size_text(const Text& text) {
  std::string s(text.view());
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t at = 0;
  while (at < s.size() && blank(s[at])) ++at;
  size_t digits = at;
  bool dot = false;
  while (digits < s.size() && (std::isdigit(static_cast<unsigned char>(s[digits])) || (s[digits] == '.' && !dot))) {
    dot = dot || s[digits] == '.';
    ++digits;
  }
  if (digits == at || s[at] == '.') return -1;
  const double value = std::strtod(s.substr(at, digits - at).c_str(), nullptr);
  size_t unit_at = digits;
  while (unit_at < s.size() && blank(s[unit_at])) ++unit_at;
  std::string unit = s.substr(unit_at);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (unit.size() == 2 && unit[1] == 'B' && unit[0] != 'B') unit.pop_back();
  static const std::pair<const char*, double> kUnits[] = {
      {"", 1.0}, {"B", 1.0}, {"K", 1024.0}, {"M", 1048576.0}, {"G", 1073741824.0}, {"T", 1099511627776.0}};
  for (const auto& [name, factor] : kUnits) {
    if (unit != name) continue;
    const double bytes = value * factor;
    if (!(bytes < 9.0e18)) return -1;
    return static_cast<int64_t>(std::llround(bytes));
  }
  return -1;
}

}  // namespace quarrow::util
