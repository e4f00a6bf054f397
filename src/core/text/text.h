// Text: the client's string type, the bytes of a string in GB18030 (identical to
// GBK for every GBK character, and able to hold every Unicode character).
//
// UTF-8 becomes a Text only on purpose ("退出"_t, Text::from_utf8) and a Text
// becomes UTF-8 only on purpose (to_utf8): a std::string or a char pointer never
// turns into a Text by itself. ASCII string literals do, since their bytes are
// the same in both encodings; a non-ASCII literal must be written with _t.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace quarrow {

class Text {
 public:
  using size_type = std::size_t;
  using value_type = char;
  using const_iterator = std::string::const_iterator;
  using iterator = std::string::iterator;
  static constexpr size_type npos = std::string::npos;

  Text() = default;
  // An ASCII string literal, up to its first NUL (a literal with NULs in it
  // takes from_bytes). A non-ASCII one is a mistake (it is UTF-8): debug builds
  // stop on it, others convert it as UTF-8.
  template <std::size_t N>
  Text(const char (&ascii)[N]) : Text(literal(ascii, std::char_traits<char>::length(ascii))) {}  // NOLINT: implicit
  // Bytes that already are GB18030.
  static Text from_bytes(std::string bytes) { return Text(std::move(bytes), Bytes{}); }
  static Text from_bytes(std::string_view bytes) { return Text(std::string(bytes), Bytes{}); }
  static Text from_bytes(const char* bytes) { return Text(std::string(bytes), Bytes{}); }
  static Text from_bytes(const char* data, size_type size) { return Text(std::string(data, size), Bytes{}); }
  // UTF-8 converted; malformed sequences become "?". Every byte is kept (no cut at NUL).
  static Text from_utf8(std::string_view utf8);
  // A decimal number.
  static Text number(long long value) { return from_bytes(std::to_string(value)); }
  // n copies of an ASCII character.
  static Text filled(size_type n, char c) { return from_bytes(std::string(n, c)); }

  std::string to_utf8() const;
  const std::string& bytes() const& { return bytes_; }
  std::string&& take_bytes() && { return std::move(bytes_); }
  std::string_view view() const { return bytes_; }
  const char* data() const { return bytes_.data(); }
  const char* c_str() const { return bytes_.c_str(); }

  size_type size() const { return bytes_.size(); }
  size_type length() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  void clear() { bytes_.clear(); }
  void reserve(size_type n) { bytes_.reserve(n); }
  void resize(size_type n, char c = '\0') { bytes_.resize(n, c); }
  char operator[](size_type i) const { return bytes_[i]; }
  char& operator[](size_type i) { return bytes_[i]; }
  char front() const { return bytes_.front(); }
  char back() const { return bytes_.back(); }
  void push_back(char c) { bytes_.push_back(c); }
  void pop_back() { bytes_.pop_back(); }
  const_iterator begin() const { return bytes_.begin(); }
  const_iterator end() const { return bytes_.end(); }
  iterator begin() { return bytes_.begin(); }
  iterator end() { return bytes_.end(); }

  // Byte searches: they do not know characters (the marker functions do).
  size_type find(const Text& t, size_type pos = 0) const { return bytes_.find(t.bytes_, pos); }
  size_type find(char c, size_type pos = 0) const { return bytes_.find(c, pos); }
  size_type rfind(const Text& t, size_type pos = npos) const { return bytes_.rfind(t.bytes_, pos); }
  size_type rfind(char c, size_type pos = npos) const { return bytes_.rfind(c, pos); }
  size_type find_first_of(const Text& set, size_type pos = 0) const { return bytes_.find_first_of(set.bytes_, pos); }
  size_type find_first_not_of(const Text& set, size_type pos = 0) const {
    return bytes_.find_first_not_of(set.bytes_, pos);
  }
  size_type find_last_of(const Text& set, size_type pos = npos) const { return bytes_.find_last_of(set.bytes_, pos); }
  size_type find_last_not_of(const Text& set, size_type pos = npos) const {
    return bytes_.find_last_not_of(set.bytes_, pos);
  }
  bool starts_with(const Text& t) const { return view().starts_with(t.view()); }
  bool starts_with(char c) const { return view().starts_with(c); }
  bool ends_with(const Text& t) const { return view().ends_with(t.view()); }
  bool ends_with(char c) const { return view().ends_with(c); }
  Text substr(size_type pos, size_type n = npos) const { return from_bytes(bytes_.substr(pos, n)); }
  int compare(const Text& t) const { return bytes_.compare(t.bytes_); }
  int compare(size_type pos, size_type n, const Text& t) const { return bytes_.compare(pos, n, t.bytes_); }

  Text& append(const Text& t) {
    bytes_ += t.bytes_;
    return *this;
  }
  Text& append(const char* data, size_type n) {
    bytes_.append(data, n);
    return *this;
  }
  Text& append(const Text& t, size_type pos, size_type n = npos) {
    bytes_.append(t.bytes_, pos, n);
    return *this;
  }
  Text& append(size_type n, char c) {
    bytes_.append(n, c);
    return *this;
  }
  Text& operator+=(const Text& t) { return append(t); }
  Text& operator+=(char c) {
    bytes_ += c;
    return *this;
  }
  Text& erase(size_type pos, size_type n = npos) {
    bytes_.erase(pos, n);
    return *this;
  }
  Text& insert(size_type pos, const Text& t) {
    bytes_.insert(pos, t.bytes_);
    return *this;
  }
  Text& replace(size_type pos, size_type n, const Text& t) {
    bytes_.replace(pos, n, t.bytes_);
    return *this;
  }

  friend Text operator+(Text a, const Text& b) { return a += b; }
  friend Text operator+(Text a, char c) { return a += c; }
  friend Text operator+(char c, const Text& b) { return Text(std::string(1, c), Bytes{}) += b; }
  friend bool operator==(const Text& a, const Text& b) = default;
  friend auto operator<=>(const Text& a, const Text& b) = default;
  // For tests and logs: the bytes as they are.
  friend std::ostream& operator<<(std::ostream& out, const Text& t) { return out << t.bytes_; }

 private:
  struct Bytes {};
  Text(std::string bytes, Bytes) : bytes_(std::move(bytes)) {}
  static Text literal(const char* s, size_type n);

  std::string bytes_;
};

// A Text from a UTF-8 literal in the source: "退出"_t.
Text operator""_t(const char* utf8, std::size_t size);

}  // namespace quarrow

template <>
struct std::hash<quarrow::Text> {
  std::size_t operator()(const quarrow::Text& t) const noexcept { return std::hash<std::string_view>()(t.view()); }
};
