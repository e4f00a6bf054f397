/*
 * Turns text into two upper-case hex digits per byte after XOR with kMask, followed by a fixed
 * 9-character tail taken from an MD5 digest. Unscrambling first checks for that tail and returns
 * "" if it is missing. Example: 'A' (0x41) ^ 0x37 = 0x76 gives "76" plus the tail, and
 * unscrambling reverses it.
 */
#include "core/config/scramble.h"

#include <cctype>

#include "core/text/md5.h"
#include "core/text/text_search.h"

namespace quarrow::config {
namespace {

const char kKeyText[] = "Q";
constexpr unsigned char kMask = 0x37;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

Text scramble_check_tail() {
  // Computed once, on the first call; the static's initialisation runs only once even with several
  // threads.
  static const Text tail = [] {
    std::string digest = util::md5_hex(Text(kKeyText).view());
    // A digest shorter than 11 characters leaves the tail empty, and then unscramble_text rejects
    // every input.
    if (digest.size() < 11) return Text();
    // Takes the digest characters at positions 2 to 10.
    Text t = Text::from_bytes(digest.substr(2, 9));
    for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  }();
  return tail;
}

Text scramble_text(const Text& text) {
  static const char hex[] = "0123456789ABCDEF";
  Text out;
  out.reserve(text.size() * 2 + 9);
  for (unsigned char b : text) {
    b ^= kMask;
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out + scramble_check_tail();
}

Text unscramble_text(const Text& stored) {
  const Text tail = scramble_check_tail();
  if (tail.empty()) return {};
  // For stored text of 9 characters or fewer, cut is 0, so the whole text is compared with the
  // tail; text that is exactly the tail unscrambles to "".
  size_t cut = stored.size() > 9 ? stored.size() - 9 : 0;
  if (stored.compare(cut, Text::npos, tail) != 0) return {};
  Text out;
  for (size_t i = 0; i < cut; i += 2) {
    // A character that is not a hex digit counts as 0, so damaged text still decodes without
    // failing.
    int value = i + 1 < cut ? hex_digit(stored[i]) * 16 + hex_digit(stored[i + 1]) : hex_digit(stored[i]);
    out += static_cast<char>(static_cast<unsigned char>(value) ^ kMask);
  }
  return out;
}

}  // namespace quarrow::config
