/*
 * Runs the searches and edits of text_search.h over GB18030 bytes. Every walk steps with
 * char_length, which is two bytes for a byte of 0x80 or more that has a byte after it and one
 * otherwise, so a marker is tried only where a character begins. matches_at does the comparing and
 * folds ASCII letters only. find_marker is the search behind contains, text_between, text_before,
 * all_between, replace_all and split_text. text_after_last walks on its own because it keeps the
 * last match, not the first. The 1-based start arguments pass through start_offset.
 */
#include "core/text/text_search.h"

#include <cctype>

namespace quarrow::util {
namespace {

// Folds only A to Z; bytes of 0x80 and above are returned unchanged.
inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

inline size_t char_length(std::string_view text, size_t i) {
  // A lead byte at the very end counts as one byte, so no walk steps past the text.
  return (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
}

// Only single-byte characters fold: a trail byte that happens to be a letter is
// part of a double-byte character and must match exactly.
bool matches_at(std::string_view text, size_t i, std::string_view marker, bool ignore_case) {
  // An empty marker passes this test and the loop below, so it matches at any i.
  if (text.size() - i < marker.size()) return false;
  if (!ignore_case) return text.compare(i, marker.size(), marker) == 0;
  for (size_t k = 0; k < marker.size();) {
    // A double-byte character of the marker is compared byte for byte, and its trail byte is never
    // folded.
    if (static_cast<unsigned char>(marker[k]) >= 0x80 && k + 1 < marker.size()) {
      if (text[i + k] != marker[k] || text[i + k + 1] != marker[k + 1]) return false;
      k += 2;
      continue;
    }
    if (fold(text[i + k]) != fold(marker[k])) return false;
    ++k;
  }
  return true;
}

// A start of 1 or less gives offset 0; a start of 5 gives offset 4.
size_t start_offset(int start) { return start <= 1 ? 0 : static_cast<size_t>(start - 1); }

const Text& quote_marker() {
  static const Text marker = "#引号"_t;
  return marker;
}

}  // namespace

size_t find_marker(const Text& text_, const Text& marker_, size_t from, bool ignore_case) {
  std::string_view text = text_.view(), marker = marker_.view();
  // A from at or past the end returns npos without testing anything.
  for (size_t i = from; i < text.size(); i += char_length(text, i))
    if (matches_at(text, i, marker, ignore_case)) return i;
  return npos;
}

bool contains(const Text& text, const Text& marker, bool ignore_case) {
  return find_marker(text, marker, 0, ignore_case) != npos;
}

Text text_between(const Text& text, Text left, Text right, int start, bool ignore_case) {
  left = replace_all(left, quote_marker(), "\"");
  right = replace_all(right, quote_marker(), "\"");
  size_t l = find_marker(text, left, start_offset(start), ignore_case);
  if (l == npos) return {};
  // The right search starts after the left marker, so the two may be equal: "a|b|c" with "|" and
  // "|" gives "b".
  size_t p = l + left.size();
  size_t r = find_marker(text, right, p, ignore_case);
  if (r == npos) return {};
  return text.substr(p, r - p);
}

Text text_before(const Text& text, const Text& marker, int start, bool ignore_case) {
  size_t m = find_marker(text, marker, start_offset(start), ignore_case);
  // The result is also "" when the marker stands at the start.
  return m == npos ? Text() : text.substr(0, m);
}

Text text_after_last(const Text& text, const Text& marker, int last, bool ignore_case) {
  // last is 1-based like start: last 11 limits matches to the first 10 bytes, and a last past the
  // end gives the whole text.
  size_t limit = last <= 0 ? text.size() : std::min(text.size(), static_cast<size_t>(last - 1));
  size_t found = npos;
  for (size_t i = 0; i < text.size(); i += char_length(text.view(), i)) {
    // Once a match here would end past the limit, every later one would too.
    if (i + marker.size() > limit) break;
    // Each match replaces the one before, so the last that fits wins; matches may overlap.
    if (matches_at(text.view(), i, marker.view(), ignore_case)) found = i;
  }
  return found == npos ? Text() : text.substr(found + marker.size());
}

int all_between(const Text& text, const Text& left, const Text& right, std::vector<Text>& out,
                const AllBetweenOptions& options) {
  out.clear();
  if (left.empty()) return 0;  // nothing marks where a piece starts (and the search would not move on)
  size_t c = start_offset(options.start);
  for (;;) {
    size_t l = find_marker(text, left, c, options.ignore_case);
    if (l == npos) break;
    // The next search resumes just past the left marker, not the right, so a left marker inside a
    // piece starts another piece: "<<a>" with "<" and ">" gives "<a" and "a".
    c = l + left.size();
    size_t r = find_marker(text, right, c, options.ignore_case);
    if (r == npos) break;
    Text piece = options.prefix + text.substr(c, r - c) + options.suffix;
    if (options.keep_left) piece = left + piece;
    if (options.keep_right) piece += right;
    // The length counts prefix, suffix and kept markers. A dropped piece still moves the search on
    // and still calls pump, but the returned count covers only the kept pieces.
    if (options.max_length == 0 || piece.size() < options.max_length) out.push_back(std::move(piece));
    if (options.pump) options.pump();
  }
  return static_cast<int>(out.size());
}

Text replace_all(const Text& text_, const Text& from_, const Text& to_) {
  // An empty from would never advance, so the text comes back as it is.
  if (from_.empty()) return text_;
  std::string_view text = text_.view(), from = from_.view(), to = to_.view();
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t m = find_marker(text_, from_, pos);
    if (m == npos) break;
    out.append(text.substr(pos, m - pos));
    out.append(to);
    // Each search resumes past the last match: "aaa" with "aa" replaced by "X" gives "Xa".
    pos = m + from.size();
  }
  out.append(text.substr(pos));
  return Text::from_bytes(std::move(out));
}

namespace {
// Length of a space character at i (ASCII space or A1 A1), 0 otherwise.
size_t space_at(std::string_view text, size_t i) {
  if (text[i] == ' ') return 1;
  if (static_cast<unsigned char>(text[i]) == 0xA1 && i + 1 < text.size() &&
      static_cast<unsigned char>(text[i + 1]) == 0xA1)
    return 2;
  return 0;
}
}  // namespace

Text trim(const Text& text_) {
  std::string_view text = text_.view();
  size_t begin = 0;
  while (begin < text.size() && space_at(text, begin)) begin += space_at(text, begin);
  size_t end = begin;  // end of the last character that is not a space
  for (size_t i = begin; i < text.size();) {
    size_t n = char_length(text, i);
    // end moves only past characters that are not spaces, so trailing spaces fall outside it, and
    // an all-space text gives "".
    if (!space_at(text, i)) end = i + n;
    i += n;
  }
  return Text::from_bytes(text.substr(begin, end - begin));
}

Text remove_spaces(const Text& text_) {
  std::string_view text = text_.view();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t s = space_at(text, i);
    if (s) { i += s; continue; }
    size_t n = char_length(text, i);
    out.append(text.substr(i, n));
    i += n;
  }
  return Text::from_bytes(std::move(out));
}

std::vector<Text> split_text(const Text& text_, const Text& separator_) {
  std::string_view text = text_.view(), separator = separator_.view();
  std::vector<Text> pieces;
  // An empty text gives no pieces at all, not one empty piece.
  if (text.empty()) return pieces;
  size_t pos = 0;
  for (;;) {
    // An empty separator leaves the whole text as a single piece.
    size_t m = separator.empty() ? npos : find_marker(text_, separator_, pos);
    if (m == npos) break;
    pieces.push_back(Text::from_bytes(text.substr(pos, m - pos)));
    pos = m + separator.size();
  }
  // "a,,b," split on "," gives "a", "" and "b".
  if (pos < text.size()) pieces.push_back(Text::from_bytes(text.substr(pos)));
  return pieces;
}

Text ascii_lower(const Text& text) {
  Text out = text;
  // Only the first byte of each character is folded; trail bytes keep their values.
  for (size_t i = 0; i < out.size(); i += char_length(out.view(), i))
    out[i] = static_cast<char>(fold(static_cast<unsigned char>(out[i])));
  return out;
}

bool equal_ignore_case(const Text& a, const Text& b) {
  // The sizes are compared first because matches_at only checks that the marker fits.
  return a.size() == b.size() && matches_at(a.view(), 0, b.view(), true);
}

long long text_to_int(const Text& text_) {
  std::string_view text = text_.view();
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // A sign with no digits after it gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Reading stops once value passes (INT64_MAX - 9) / 10, so value * 10 + 9 cannot overflow; the
    // digits read up to there make the result.
    if (value > (INT64_MAX - 9) / 10) break;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace quarrow::util
