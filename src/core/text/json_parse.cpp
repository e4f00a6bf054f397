// The JSON reader. It walks the GB18030 bytes themselves: every character that
// means something to JSON is ASCII, and a byte below 0x80 at a character's start
// is that ASCII character. Other characters are decoded only inside strings
// (and where a non-ASCII space may stand), so a trail byte such as 0x5C ("\")
// is never taken for an escape.
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/text/gb18030_reader.h"
#include "core/text/json_member_index.h"
#include "core/text/json_text.h"

namespace quarrow::util {
namespace {

// The units of the string being read: one byte each until one of 0x100 or above.
class UnitBuffer {
 public:
  void clear() {
    narrow_.clear();
    wide_.clear();
    is_wide_ = false;
  }
  void append_ascii(const char* bytes, size_t size) {
    // Once the buffer is wide, each ASCII byte widens into one unit.
    if (is_wide_) wide_.append(bytes, bytes + size);
    else narrow_.append(bytes, size);
  }
  void push(char16_t unit) {
    if (!is_wide_) {
      if (unit < 0x100) {
        narrow_.push_back(static_cast<char>(unit));
        return;
      }
      wide_.assign(narrow_.begin(), narrow_.end());
      for (char16_t& u : wide_) u &= 0xFF;  // the narrow units were bytes, not signed chars
      is_wide_ = true;
    }
    wide_.push_back(unit);
  }
  void push_code(char32_t code) {
    if (code < 0x10000) {
      push(static_cast<char16_t>(code));
      return;
    }
    // Code points above 0xFFFF become a surrogate pair: U+1F600 gives 0xF600, then 0xD83D and
    // 0xDE00.
    code -= 0x10000;
    push(static_cast<char16_t>(0xD800 + (code >> 10)));
    push(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }

  // The view points into the buffer's own storage, so it is valid only until the next change to
  // the buffer.
  JsonString view() const {
    if (is_wide_) return JsonString{nullptr, wide_.data(), wide_.size()};
    return JsonString{reinterpret_cast<const unsigned char*>(narrow_.data()), nullptr, narrow_.size()};
  }
  // The narrow form is used while every unit is below 0x100.
  JsonValue value() const { return is_wide_ ? JsonValue::make_string(wide_) : JsonValue::make_narrow_string(narrow_); }

 private:
  std::string narrow_;
  std::u16string wide_;
  bool is_wide_ = false;
};

// The member names of one parse, each kept once.
class KeyTable {
 public:
  KeyTable() : slots_(64, nullptr) {}
  ~KeyTable() {
    for (JsonKey* key : slots_)
      if (key) key->release();
  }
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // Equal names within one parse map to one JsonKey, so parse_object can compare keys by address.
  // The table grows before the load would pass one half.
  JsonKeyRef intern(JsonString name) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const uint32_t hash = json_key_hash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      JsonKey*& key = slots_[slot];
      if (!key) {
        key = JsonKey::make(name, hash);
        ++used_;
      } else if (key->hash() != hash || !(key->string() == name)) {
        continue;
      }
      // Each returned JsonKeyRef carries a retain taken here, and the table's own hold is released
      // in the destructor.
      key->retain();
      return JsonKeyRef(key);
    }
  }

 private:
  void grow() {
    // The swap leaves slots_ as the new, doubled vector and old as the entries to place again.
    std::vector<JsonKey*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (JsonKey* key : old) {
      if (!key) continue;
      size_t slot = key->hash() & mask;
      while (slots_[slot]) slot = (slot + 1) & mask;
      slots_[slot] = key;
    }
  }

  std::vector<JsonKey*> slots_;
  size_t used_ = 0;
};

int hex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::optional<JsonValue> parse_document() {
    skip_space();
    JsonValue value;
    if (!parse_value(0, value)) return std::nullopt;
    skip_space();
    // One semicolon may follow the value: "{}; " parses, but "{};;" does not.
    if (at(';')) {
      ++pos_;
      skip_space();
    }
    if (pos_ != s_.size()) return std::nullopt;
    return value;
  }

 private:
  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  void skip_space() {
    while (pos_ < s_.size()) {
      const auto b = static_cast<unsigned char>(s_[pos_]);
      // Besides JSON's four blanks, \v and \f are skipped too.
      if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == 0x0B || b == 0x0C) {
        ++pos_;
        continue;
      }
      if (b < 0x80) return;
      const Gb18030Char c = gb18030_multibyte_char_at(s_, pos_);
      // Among non-ASCII characters, only the BOM, the no-break space and the line and paragraph
      // separators count as blanks. Any other character ends the skip and is left for the value
      // parser.
      if (c.code != 0xFEFF && c.code != 0xA0 && c.code != 0x2028 && c.code != 0x2029) return;
      pos_ += c.length;
    }
  }

  bool consume_word(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool parse_value(int depth, JsonValue& out) {
    // Nesting deeper than kJsonMaxDepth fails, and so does a value missing at the end of the text.
    if (depth > kJsonMaxDepth || pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '{') return parse_object(depth, out);
    if (c == '[') return parse_array(depth, out);
    if (c == '"' || c == '\'') {
      if (!read_string()) return false;
      out = buffer_.value();
      return true;
    }
    // Only a prefix is matched: "trueX" takes "true", and the following check on the next
    // character then fails.
    if (consume_word("true")) {
      out = JsonValue::make_boolean(true);
      return true;
    }
    if (consume_word("false")) {
      out = JsonValue::make_boolean(false);
      return true;
    }
    if (consume_word("null")) {
      out = JsonValue();
      return true;
    }
    return parse_number(out);
  }

  bool parse_object(int depth, JsonValue& out) {
    ++pos_;
    skip_space();
    if (at('}')) {
      ++pos_;
      out = JsonValue::make_object();
      return true;
    }
    // All open objects share members_. This object's members start at base, and each inner object
    // erases back to its own base before it returns.
    const size_t base = members_.size();
    std::unique_ptr<JsonMemberIndex> index;
    for (;;) {
      skip_space();
      if (!at('"') && !at('\'')) return false;
      if (!read_string()) return false;
      JsonKeyRef key = keys_.intern(buffer_.view());
      skip_space();
      if (!at(':')) return false;
      ++pos_;
      skip_space();
      JsonValue value;
      if (!parse_value(depth + 1, value)) return false;
      // A repeated name keeps its first place and takes the last value.
      JsonMember* members = members_.data() + base;
      // members is taken again here because the parse_value just above may have grown members_ and
      // moved it.
      const size_t count = members_.size() - base;
      size_t existing = JsonMemberIndex::npos;
      if (index) {
        // Comparing by address is enough, since keys_ hands out one key object per name.
        existing = index->find_same(members, key.get());
      } else {
        for (size_t i = 0; i < count && existing == JsonMemberIndex::npos; ++i)
          if (members[i].key.get() == key.get()) existing = i;
      }
      if (existing != JsonMemberIndex::npos) {
        members[existing].value = std::move(value);
      } else {
        members_.push_back(JsonMember{std::move(key), std::move(value)});
        // push_back may move the array, so the pointer is taken again before the index is used.
        members = members_.data() + base;
        // count is the new member's position. Once the object holds more than kJsonLinearMembers,
        // an index is built over every member read so far, and lookups stop being linear.
        if (index) index->insert(members, count);
        else if (count + 1 > kJsonLinearMembers) index = JsonMemberIndex::build(members, count + 1);
      }
      skip_space();
      if (at(',')) {
        ++pos_;
        continue;
      }
      if (!at('}')) return false;
      ++pos_;
      // release hands the index over to the value, and the erase brings members_ back to base for
      // the enclosing object.
      out = JsonValue::adopt_members(members_.data() + base, members_.size() - base, index.release());
      members_.erase(members_.begin() + static_cast<long>(base), members_.end());
      return true;
    }
  }

  bool parse_array(int depth, JsonValue& out) {
    ++pos_;
    skip_space();
    if (at(']')) {
      ++pos_;
      out = JsonValue::make_array();
      return true;
    }
    const size_t base = items_.size();
    for (;;) {
      skip_space();
      JsonValue value;  // not in items_ yet: inner arrays may move items_
      if (!parse_value(depth + 1, value)) return false;
      items_.push_back(std::move(value));
      skip_space();
      if (at(',')) {
        ++pos_;
        continue;
      }
      if (!at(']')) return false;
      ++pos_;
      out = JsonValue::adopt_items(items_.data() + base, items_.size() - base);
      items_.erase(items_.begin() + static_cast<long>(base), items_.end());
      return true;
    }
  }

  // The string at pos_ into buffer_; false when it does not end or an escape is bad.
  bool read_string() {
    const char quote = s_[pos_++];
    buffer_.clear();
    for (;;) {
      size_t run = pos_;
      while (run < s_.size()) {
        const auto b = static_cast<unsigned char>(s_[run]);
        // A run of plain ASCII is copied with one append. It stops at any byte of 0x80 or above,
        // at the quote or at a backslash.
        if (b >= 0x80 || b == static_cast<unsigned char>(quote) || b == '\\') break;
        ++run;
      }
      buffer_.append_ascii(s_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= s_.size()) return false;
      const Gb18030Char c = gb18030_char_at(s_, pos_);
      pos_ += c.length;
      // Only the opening quote closes the string, so 'a"b' keeps the ".
      if (c.code == static_cast<unsigned char>(quote)) return true;
      if (c.code != '\\') {
        buffer_.push_code(c.code);  // raw control characters are accepted
      } else if (!read_escape()) {
        return false;
      }
    }
  }

  bool read_escape() {
    if (pos_ >= s_.size()) return false;
    const Gb18030Char e = gb18030_char_at(s_, pos_);
    pos_ += e.length;
    switch (e.code) {
      case 'b': buffer_.push(0x08); break;
      case 'f': buffer_.push(0x0C); break;
      case 'n': buffer_.push(0x0A); break;
      case 'r': buffer_.push(0x0D); break;
      case 't': buffer_.push(0x09); break;
      case 'v': buffer_.push(0x0B); break;
      case 'u': {
        if (pos_ + 4 > s_.size()) return false;
        int v = 0;
        for (size_t k = 0; k < 4; ++k) {
          const int h = hex(static_cast<unsigned char>(s_[pos_ + k]));
          if (h < 0) return false;
          v = v * 16 + h;
        }
        pos_ += 4;
        buffer_.push(static_cast<char16_t>(v));  // a lone surrogate stays one
        break;
      }
      default: buffer_.push_code(e.code);  // \" \\ \/ \' and any other escaped character
    }
    return true;
  }

  bool parse_number(JsonValue& out) {
    const size_t start = pos_;
    auto digit_here = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    // The digits on both sides of the dot are counted together, so "+5", ".5" and "5." are
    // accepted, while "-" or "." alone fails.
    if (at('-') || at('+')) ++pos_;
    size_t digits = 0;
    for (; digit_here(); ++pos_) ++digits;
    if (at('.')) {
      ++pos_;
      for (; digit_here(); ++pos_) ++digits;
    }
    if (digits == 0) return false;
    if (at('e') || at('E')) {
      const size_t mark = pos_++;
      if (at('-') || at('+')) ++pos_;
      size_t exp_digits = 0;
      for (; digit_here(); ++pos_) ++exp_digits;
      // An exponent mark without digits is left unread: "1e" gives 1 and stops before the 'e',
      // where the caller's next check fails.
      if (exp_digits == 0) pos_ = mark;
    }
    const std::string ascii(s_.substr(start, pos_ - start));
    out = JsonValue::make_number(std::strtod(ascii.c_str(), nullptr));
    return true;
  }

  std::string_view s_;
  size_t pos_ = 0;
  UnitBuffer buffer_;
  KeyTable keys_;
  std::vector<JsonMember> members_;  // members of the objects being read, innermost last
  std::vector<JsonValue> items_;     // elements of the arrays being read, innermost last
};

}  // namespace

// A new Parser is made for each call, so the key table and the scratch vectors start empty for
// every document.
std::optional<JsonValue> parse_json(const Text& text) { return Parser(text.view()).parse_document(); }

}  // namespace quarrow::util
