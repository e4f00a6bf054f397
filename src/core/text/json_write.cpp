// The JSON writer and the texts of values. Output is built as UTF-8 and turned
// into GB18030 once at the end, skipping the converter when it is all ASCII.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/text/codepage.h"
#include "core/text/json_text.h"

namespace quarrow::util {
namespace {

bool needs_unicode_escape(char16_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
         c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c >= 0xFFF0;
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-8 output that remembers whether it stayed ASCII.
class Utf8Out {
 public:
  void ascii(char c) { out_.push_back(c); }
  void ascii(std::string_view s) { out_.append(s); }
  // Code units at s[i] (two for a surrogate pair); returns how many were taken.
  // A lone surrogate holds no character and becomes "?".
  size_t units(JsonString s, size_t i) {
    char32_t c = s[i];
    size_t taken = 1;
    // A high surrogate followed by a low one makes one character. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600 and takes two units.
    if (is_high_surrogate(static_cast<char16_t>(c)) && i + 1 < s.size && is_low_surrogate(s[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      taken = 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    code_point(c);
    return taken;
  }
  void code_point(char32_t c) {
    // Encodes as UTF-8 in one to four bytes; any character from 0x80 up marks the output as
    // non-ASCII.
    if (c < 0x80) {
      out_.push_back(static_cast<char>(c));
      return;
    }
    ascii_ = false;
    if (c < 0x800) {
      out_.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else {
      if (c < 0x10000) {
        out_.push_back(static_cast<char>(0xE0 | (c >> 12)));
      } else {
        out_.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out_.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      }
      out_.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  // All-ASCII output is already valid GB18030, so the converter runs only when a non-ASCII
  // character was written.
  Text take() { return ascii_ ? Text::from_bytes(std::move(out_)) : utf8_to_gbk_whole(out_); }

 private:
  std::string out_;
  bool ascii_ = true;
};

// Bytes of the one-byte form that the writer copies as they are.
bool plain_narrow(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

void quote_string(Utf8Out& out, JsonString s) {
  static const char hex[] = "0123456789abcdef";
  out.ascii('"');
  for (size_t i = 0; i < s.size;) {
    // In the one-byte form, runs of plain printable ASCII are appended in one piece; wide strings
    // go unit by unit.
    if (s.narrow) {
      size_t run = i;
      while (run < s.size && plain_narrow(s.narrow[run])) ++run;
      if (run > i) {
        out.ascii(std::string_view(reinterpret_cast<const char*>(s.narrow) + i, run - i));
        i = run;
        continue;
      }
    }
    const char16_t c = s[i];
    switch (c) {
      case '"': out.ascii("\\\""); break;
      case '\\': out.ascii("\\\\"); break;
      case 0x08: out.ascii("\\b"); break;
      case 0x09: out.ascii("\\t"); break;
      case 0x0A: out.ascii("\\n"); break;
      case 0x0C: out.ascii("\\f"); break;
      case 0x0D: out.ascii("\\r"); break;
      default:
        if (needs_unicode_escape(c)) {
          out.ascii("\\u");
          for (int shift = 12; shift >= 0; shift -= 4) out.ascii(hex[(c >> shift) & 15]);
        } else {
          // Other characters are encoded as they are, and a one-byte unit from 0x80 up is taken as
          // the code point of the same value. units advances i itself, by two for a surrogate
          // pair, so the shared ++i is skipped.
          i += out.units(s, i);
          continue;
        }
    }
    ++i;
  }
  out.ascii('"');
}

void stringify_into(Utf8Out& out, const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Undefined:
    // Undefined prints null here, which is what an undefined array element becomes. Undefined
    // members are skipped in the object case, and a top-level undefined never reaches this.
    case JsonValue::Kind::Null: out.ascii("null"); break;
    case JsonValue::Kind::Boolean: out.ascii(v.boolean() ? "true" : "false"); break;
    // NaN and the infinities print null.
    case JsonValue::Kind::Number: out.ascii(std::isfinite(v.number()) ? js_number_text(v.number()) : "null"); break;
    case JsonValue::Kind::String: quote_string(out, v.string()); break;
    case JsonValue::Kind::Array:
      out.ascii('[');
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out.ascii(',');
        stringify_into(out, v.item(i));
      }
      out.ascii(']');
      break;
    case JsonValue::Kind::Object: {
      out.ascii('{');
      // first is kept apart from i so that skipped members leave no leading or doubled comma.
      bool first = true;
      for (size_t i = 0; i < v.size(); ++i) {
        const JsonMember& m = v.member_at(i);
        if (m.value.kind() == JsonValue::Kind::Undefined) continue;
        if (!first) out.ascii(',');
        first = false;
        quote_string(out, m.key->string());
        out.ascii(':');
        stringify_into(out, m.value);
      }
      out.ascii('}');
      break;
    }
  }
}

std::u16string ascii16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string js_to_units(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Undefined: return u"undefined";
    case JsonValue::Kind::Null: return u"null";
    case JsonValue::Kind::Boolean: return v.boolean() ? u"true" : u"false";
    case JsonValue::Kind::Number: return ascii16(js_number_text(v.number()));
    case JsonValue::Kind::String: return v.string().units();
    case JsonValue::Kind::Object: return u"[object Object]";
    case JsonValue::Kind::Array: {
      std::u16string out;
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out.push_back(',');
        // Null and undefined elements add nothing between the commas, and nested arrays are joined
        // recursively, so [1, null, [2, 3]] gives 1,,2,3.
        if (!v.item(i).is_nullish()) out += js_to_units(v.item(i));
      }
      return out;
    }
  }
  return {};
}

}  // namespace

std::optional<Text> stringify_json(const JsonValue& value) {
  if (value.kind() == JsonValue::Kind::Undefined) return std::nullopt;
  Utf8Out out;
  stringify_into(out, value);
  return out.take();
}

Text json_string_literal(const Text& text) {
  Utf8Out out;
  // The text goes through its UTF-16 units and a string value, so the literal carries exactly the
  // escapes stringify writes for that string.
  stringify_into(out, JsonValue::make_string(units_of(text)));
  return out.take();
}

std::string js_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Also covers -0, which prints as 0.
  if (value == 0) return "0";
  std::string sign = value < 0 ? "-" : "";
  char buffer[64];
  // Scientific to_chars with no precision gives the shortest digits that round-trip; 123 gives
  // 1.23e+02.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  std::string sci(buffer, end);  // d.ddde±x
  size_t e = sci.find('e');
  std::string digits = sci.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // drop the point
  int exponent = std::atoi(sci.c_str() + e + 1);
  // k is the digit count and n the place of the decimal point after the first digit's position;
  // for 123 the digits are 123, so k = 3 and n = 3.
  int k = static_cast<int>(digits.size());
  int n = exponent + 1;
  // Whole numbers up to 21 digits. 123 stays 123, and 1e20 has digits 1 with n = 21, so 1 is
  // followed by 20 zeros.
  if (k <= n && n <= 21) return sign + digits + std::string(n - k, '0');
  // The point falls inside the digits; 1.5 has digits 15 with n = 1 and prints 1.5.
  if (0 < n && n <= 21) return sign + digits.substr(0, n) + "." + digits.substr(n);
  // Small fractions: 0.5 has digits 5 with n = 0 and prints 0.5.
  if (-6 < n && n <= 0) return sign + "0." + std::string(-n, '0') + digits;
  // Everything else takes exponent form. 1e21 has n = 22 and prints 1e+21; 1.5e-7 has digits 15
  // with n = -6 and prints 1.5e-7.
  std::string out = sign + digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  out += (n - 1 >= 0) ? "e+" : "e-";
  out += std::to_string(std::abs(n - 1));
  return out;
}

Text js_to_text(const JsonValue& value) {
  if (value.kind() == JsonValue::Kind::String) return text_of(value.string());
  return utf16_to_gbk(js_to_units(value));
}

Text text_of(JsonString s) {
  if (s.wide) return utf16_to_gbk(std::u16string_view(s.wide, s.size));
  Utf8Out out;
  // Each byte of the one-byte form is the code point of the same value, so bytes from 0x80 up go
  // through UTF-8 and then the converter.
  for (size_t i = 0; i < s.size; ++i) out.code_point(s.narrow[i]);
  return out.take();
}

std::u16string units_of(const Text& text) {
  // Any byte from 0x80 up needs the converter; pure ASCII widens byte for byte.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return gbk_to_utf16(text);
  return std::u16string(text.begin(), text.end());
}

}  // namespace quarrow::util
