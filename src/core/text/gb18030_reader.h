// Reading the characters of GB18030 bytes one at a time, with the same result
// as converting the whole text (gbk_to_utf16): a byte that starts no character
// reads as "?" and the next character starts at the byte after it.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarrow::util {

struct Gb18030Char {
  char32_t code;  // a Unicode code point
  size_t length;  // bytes it takes, 1 to 4
};

Gb18030Char gb18030_multibyte_char_at(std::string_view bytes, size_t pos);

// The character starting at bytes[pos] (pos < bytes.size()).
inline Gb18030Char gb18030_char_at(std::string_view bytes, size_t pos) {
  const auto b = static_cast<unsigned char>(bytes[pos]);
  if (b < 0x80) return {b, 1};
  return gb18030_multibyte_char_at(bytes, pos);
}

}  // namespace quarrow::util
