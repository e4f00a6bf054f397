/*
 * Converts Text to and from the escape forms the service protocol uses: percent-encoding,
 * ECMAScript escape and unescape, and HTML character references. url_encode works on bytes; the
 * other three widen the GBK-side Text with gbk_to_utf16, work in UTF-16 and narrow the result back
 * with utf16_to_gbk, so characters beyond one byte are handled whole. kHex supplies upper-case hex
 * digits to both encoders, and is_alnum picks the ASCII letters and digits that pass through
 * unchanged.
 */
#include "core/text/text_codec.h"

#include <optional>

#include "core/text/codepage.h"
#include "core/text/js_literal.h"
#include "core/text/text_search.h"

namespace quarrow::util {
namespace {

// Indexed by a 4-bit value, so byte 0x2F gives kHex[2] and kHex[15], written as "%2F".
constexpr char kHex[] = "0123456789ABCDEF";

// Takes char16_t so it serves both url_encode's bytes and js_escape's UTF-16 units; only ASCII
// letters and digits count.
bool is_alnum(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ECMAScript unescape(): %uXXXX and %XX become characters, any other "%" stays.
std::u16string js_unescape(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // "%u" is tried first; when four hex digits do not follow, the same "%" is tried as a
      // two-digit %XX escape, and failing both it is copied as it stands.
      if (i + 1 < s.size() && s[i + 1] == 'u') {
        int v = hex_at(s, i + 2, 4);
        // Adding 5 here and the loop's ++i moves past all six units of "%uXXXX".
        if (v >= 0) { out.push_back(static_cast<char16_t>(v)); i += 5; continue; }
      }
      int v = hex_at(s, i + 1, 2);
      // Adding 2 here and the loop's ++i moves past "%XX"; a "%4" at the end stays as two plain
      // characters.
      if (v >= 0) { out.push_back(static_cast<char16_t>(v)); i += 2; continue; }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Bytes are read as little-endian 16-bit units: "A\0" gives u"A". An odd last byte is dropped.
std::u16string bytes_as_utf16le(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return out;
}

}  // namespace

Text url_encode(const Text& text, bool keep_unreserved, bool utf8) {
  if (text.empty()) return {};
  // With utf8, a Chinese character becomes three UTF-8 bytes and so nine output characters;
  // without it, its two GBK bytes are encoded as they are.
  std::string bytes = utf8 ? gbk_to_utf8(text) : text.bytes();
  Text out;
  out.reserve(bytes.size() * 3);
  for (unsigned char b : bytes) {
    // Without keep_unreserved every byte is escaped, letters included: "a" gives "%61".
    if (keep_unreserved && (b == '-' || b == '.' || is_alnum(b))) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

Text unicode_unescape(const Text& input) {
  static const Text right_quote = Text::from_bytes("\xA1\xAF");  // GBK right single quotation mark
  // CR LF pairs are parked as "{$}" so the decoding cannot touch them, and are restored by the
  // last step; a "{$}" already in the input also comes out as CR LF.
  Text text = replace_all(input, "\r\n", "{$}");
  if (!text.empty() && text[0] == '\r') text.erase(0, 1);
  text = replace_all(text, "\\u", "%u");
  // Apostrophes are swapped for the right quotation mark during decoding and swapped back in the
  // last steps; a right quotation mark already in the input also comes out as an apostrophe.
  text = replace_all(text, "'", right_quote);

  Text result;
  if (auto body = decode_js_literal_body(gbk_to_utf16(text)); body) result = utf16_to_gbk(js_unescape(*body));
  // When the literal cannot be decoded or decodes to nothing, the bytes are read as UTF-16LE
  // instead.
  if (result.empty()) result = utf16_to_gbk(bytes_as_utf16le(text.view()));

  result = replace_all(result, right_quote, "'");
  return replace_all(result, "{$}", "\r\n");
}

Text js_escape(const Text& text, bool restore_brackets, bool restore_punctuation, const Text& u_replacement) {
  Text out;
  for (char16_t c : gbk_to_utf16(text)) {
    if (c == '\'' || is_alnum(c) || c == '@' || c == '*' || c == '_' || c == '+' || c == '-' || c == '.' ||
        c == '/') {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x100) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      // Larger units take four digits: U+4E2D gives "%u4E2D".
      out += "%u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
    }
  }
  if (restore_brackets) {
    static const std::pair<const char*, const char*> brackets[] = {
        {"%7B", "{"}, {"%7D", "}"}, {"%5B", "["}, {"%5D", "]"}, {"%28", "("}, {"%29", ")"}};
    for (auto [from, to] : brackets) out = replace_all(out, Text::from_bytes(from), Text::from_bytes(to));
  }
  if (restore_punctuation) {
    out = replace_all(out, "%3A", ":");
    out = replace_all(out, "%2C", ",");
    out = replace_all(out, "%22", "\"");
  }
  // Only the "%u" prefix is swapped, and only when the replacement is not empty, not "%u" and not
  // all spaces.
  if (!u_replacement.empty() && u_replacement != "%u" && !trim(u_replacement).empty())
    out = replace_all(out, "%u", u_replacement);
  return out;
}

Text html_unescape(const Text& text) {
  static const std::pair<const char*, char16_t> named[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
  };
  std::u16string in = gbk_to_utf16(text), out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    size_t semi = in[i] == '&' ? in.find(';', i) : std::u16string::npos;
    // A reference runs from "&" to the next ";" at most ten units on, so names are up to nine
    // characters long; anything else leaves the "&" as plain text.
    if (semi == std::u16string::npos || semi - i > 10) {
      out.push_back(in[i]);
      continue;
    }
    std::u16string name = in.substr(i + 1, semi - i - 1);
    char32_t code = 0;
    // "&#65;" is decimal and "&#x41;" hexadecimal, both giving "A"; a wrong digit anywhere makes
    // the code 0.
    if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
        int d = hex ? hex_at(name, k, 1) : (name[k] >= '0' && name[k] <= '9' ? name[k] - '0' : -1);
        // The range is checked before each step, so the value stops growing once past 0x10FFFF.
        if (d < 0 || code > 0x10FFFF) { code = 0; break; }
        code = code * (hex ? 16 : 10) + d;
      }
    } else {
      // Names compare case-sensitively, so "&AMP;" stays as it is.
      for (auto [entity, c] : named)
        if (name == std::u16string(entity, entity + std::char_traits<char>::length(entity))) code = c;
    }
    // Zero, out-of-range and surrogate code points leave the reference as it is: only "&" is
    // copied here, and the rest follows as plain text.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(in[i]);
      continue;
    }
    // Above the BMP a surrogate pair is written: 0x1F600 gives 0xD83D 0xDE00.
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    // The loop's ++i then moves past the ";".
    i = semi;
  }
  return utf16_to_gbk(out);
}

}  // namespace quarrow::util
