#include "cli/terminal_text.h"

#include <cstdio>

namespace quarrow::cli {
namespace {

// U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069: they reorder
// what follows them, so "exe.txt" can be made to read "txt.exe".
bool bidirectional_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string hex(const char* form, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, form, value);
  return buffer;
}

// The code point at `i` and its length; 0 for a byte that starts no valid sequence.
size_t decode(std::string_view s, size_t i, char32_t& c) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  c = n == 1 ? b : b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  return n;
}

}  // namespace

std::string escape_for_terminal(std::string_view s, bool keep_line_breaks) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const size_t n = decode(s, i, c);
    if (n == 0) {  // not UTF-8: the byte as a number
      out += hex("\\x%02x", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    if (c == '\n' && keep_line_breaks) out += '\n';
    else if (c == '\r' && keep_line_breaks && i + 1 < s.size() && s[i + 1] == '\n') {
    } else if (c == '\\') out += "\\\\";  // a backslash doubled: a name holding one before "e" is no ESC
    else if (c == 0x1B) out += "\\e";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) out += hex("\\x%02x", static_cast<unsigned>(c));
    else if ((c >= 0x80 && c <= 0x9F) || bidirectional_control(c)) out += hex("\\u%04x", static_cast<unsigned>(c));
    else out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace quarrow::cli
