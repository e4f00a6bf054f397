#include "core/text/gb18030_reader.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>

namespace quarrow::util {
namespace {

// Results of converting a few bytes on their own.
constexpr char32_t kNotAChar = 0xFFFFFFFF;  // they start no character
constexpr char32_t kLonger = 0xFFFFFFFE;    // they start a longer one

// Asks the converter of codepage.cpp (GB18030 to UTF-8), so that both readings
// agree on every byte sequence, also where the system's tables have changed.
class ByteConverter {
 public:
  ByteConverter() : cd_(iconv_open("UTF-8", "GB18030")) {}
  ~ByteConverter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  ByteConverter(const ByteConverter&) = delete;
  ByteConverter& operator=(const ByteConverter&) = delete;

  // The code point when the bytes are exactly one character, else kLonger or kNotAChar.
  char32_t convert(const char* bytes, size_t size) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return kNotAChar;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    size_t in_left = size;
    char out[16];
    char* end = out;
    size_t out_left = sizeof out;
    if (iconv(cd_, &in, &in_left, &end, &out_left) == static_cast<size_t>(-1))
      return errno == EINVAL ? kLonger : kNotAChar;
    return single_code_point(out, static_cast<size_t>(end - out));
  }

 private:
  static char32_t single_code_point(const char* utf8, size_t size) {
    if (size == 0) return kNotAChar;
    const auto b = static_cast<unsigned char>(utf8[0]);
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (len != size) return kNotAChar;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3F);
    return cp;
  }

  iconv_t cd_;
};

ByteConverter& converter() {
  thread_local ByteConverter c;
  return c;
}

// What a byte of 0x80 or above starts, and the two-byte characters it leads.
struct LeadRow {
  char32_t alone;         // the byte on its own: a code point, kLonger or kNotAChar
  char32_t with[256];     // the byte and a second one
};

std::atomic<const LeadRow*> g_rows[128];

const LeadRow& row_of(unsigned char lead) {
  std::atomic<const LeadRow*>& slot = g_rows[lead - 0x80];
  if (const LeadRow* row = slot.load(std::memory_order_acquire)) return *row;
  auto* row = new LeadRow();
  const char one[1] = {static_cast<char>(lead)};
  row->alone = converter().convert(one, 1);
  for (int second = 0; second < 256; ++second) {
    const char two[2] = {static_cast<char>(lead), static_cast<char>(second)};
    row->with[second] = row->alone == kLonger ? converter().convert(two, 2) : kNotAChar;
  }
  const LeadRow* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, row, std::memory_order_acq_rel)) {
    delete row;  // another thread was first
    return *expected;
  }
  return *row;
}

}  // namespace

Gb18030Char gb18030_multibyte_char_at(std::string_view bytes, size_t pos) {
  const LeadRow& row = row_of(static_cast<unsigned char>(bytes[pos]));
  if (row.alone != kLonger) return {row.alone == kNotAChar ? U'?' : row.alone, 1};
  if (pos + 1 >= bytes.size()) return {U'?', 1};
  const char32_t two = row.with[static_cast<unsigned char>(bytes[pos + 1])];
  if (two == kNotAChar) return {U'?', 1};
  if (two != kLonger) return {two, 2};
  // Four-byte characters are rare: ask the converter each time.
  for (size_t size = 3; size <= 4 && pos + size <= bytes.size(); ++size) {
    const char32_t code = converter().convert(bytes.data() + pos, size);
    if (code == kNotAChar) break;
    if (code != kLonger) return {code, size};
  }
  return {U'?', 1};
}

}  // namespace quarrow::util
