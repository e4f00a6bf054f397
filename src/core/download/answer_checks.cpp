/*
 * Decides whether an answer for a file's bytes fits what was expected before any of it is written.
 * A size text from a share page becomes a range of byte counts that allows for rounding in its
 * last digit and for units of 1000 or 1024. A file name with a web-page extension and a text/html
 * Content-Type are recognized, and a page's title is read out so that a refusal page can be shown
 * in words. The save folder is checked against the largest file it may hold and its free space,
 * and byte counts are turned into text.
 */
#include "core/download/answer_checks.h"

#include <strings.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>

#include "core/download/http_answer.h"
#include "core/text/codepage.h"
#include "core/text/file_types.h"
#include "core/text/size_text.h"
#include "core/text/text_codec.h"

namespace quarrow::download {
namespace {

// Counted in UTF-16 units after decoding, so a cut never splits a GBK character; a longer title is
// cut to this and gets an ellipsis.
constexpr int64_t kMaxTitleChars = 60;
// "bytes", the longest unit name known, has five letters; a longer unit is refused before any
// lookup.
constexpr size_t kMaxUnitLetters = 5;

// Only ASCII letters change, so GBK bytes pass through and the result has the same length as the
// input.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// 1000 or 1024 to the unit's power; 0 for no unit known.
int unit_power(const std::string& unit) {
  // The row index is the power of the unit. The function returns power + 1 so that 0 can mean an
  // unknown unit, and the byte row gives base^0 = 1.
  static const char* const kUnits[][3] = {{"b", "bytes", "byte"}, {"k", "kb", "kib"}, {"m", "mb", "mib"},
                                         {"g", "gb", "gib"},     {"t", "tb", "tib"}};
  for (int power = 0; power < 5; ++power)
    for (const char* name : kUnits[power])
      if (unit == name) return power + 1;
  return 0;
}

// Clamps to [0, INT64_MAX]: `value - step` may go below zero, and 9.2e18 sits just under
// INT64_MAX, so the cast cannot overflow.
int64_t to_bytes(double value) {
  if (value <= 0) return 0;
  if (value >= 9.2e18) return INT64_MAX;
  return static_cast<int64_t>(value);
}

}  // namespace

std::optional<SizeBounds> announced_size(const Text& size_text) {
  std::string_view s(size_text.bytes());
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Reads the leading digits with at most one point. A second point ends the number, so "1.2.3"
  // leaves ".3" as the unit, which is refused.
  size_t digits = 0, point = std::string_view::npos;
  for (; digits < s.size(); ++digits) {
    if (s[digits] == '.' && point == std::string_view::npos) point = digits;
    else if (s[digits] < '0' || s[digits] > '9') break;
  }
  const std::string_view number = s.substr(0, digits);
  std::string_view unit = s.substr(digits);
  while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
  // "" and "." carry no number, and more than 20 characters is past any count that fits.
  if (number.empty() || number == "." || number.size() > 20 || unit.size() > kMaxUnitLetters) return std::nullopt;
  const int power = unit_power(lower(unit));
  if (power == 0) return std::nullopt;
  const double value = std::strtod(std::string(number).c_str(), nullptr);
  // Counts the digits after the point: "1.13" gives 2, so step is 0.01.
  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(number.size() - point - 1);
  // Whole bytes are exact; otherwise the last digit may have been rounded or cut.
  const double step = power == 1 && decimals == 0 ? 0 : std::pow(10.0, -decimals);
  // `least` starts high and `most` starts at zero so that the two bases together give the widest
  // span. "532 B" has a step of 0, which gives [532, 532]. "3 M" has a step of 1, which gives
  // 2,000,000 from base 1000 and 4,194,304 from base 1024.
  SizeBounds b{INT64_MAX, 0};
  for (double base : {1000.0, 1024.0}) {
    const double unit_bytes = std::pow(base, power - 1);
    b.least = std::min(b.least, to_bytes(std::floor((value - step) * unit_bytes)));
    b.most = std::max(b.most, to_bytes(std::ceil((value + step) * unit_bytes)));
  }
  return b;
}

bool names_web_page(const Text& file_name) {
  static const char* const kPages[] = {".htm", ".html", ".xhtml", ".shtml", ".mht", ".mhtml",
                                       ".php", ".asp",  ".aspx",  ".jsp"};
  const std::string ext = lower(util::file_extension(file_name).bytes());
  for (const char* page : kPages)
    if (ext == page) return true;
  return false;
}

// The test is a case-insensitive prefix, so "text/html; charset=gbk" also counts.
bool is_html(const std::vector<std::string>& header_lines) {
  auto type = header_value(header_lines, "Content-Type");
  return type && type->size() >= 9 && strncasecmp(type->data(), "text/html", 9) == 0;
}

Text page_title(std::string_view body) {
  // The lowered copy has the same length as `body`, so positions found in it slice `body`
  // directly.
  const std::string head = lower(body);
  const size_t open = head.find("<title");
  if (open == std::string::npos) return {};
  const size_t start = head.find('>', open);
  const size_t end = start == std::string::npos ? std::string::npos : head.find("</title", start);
  // A title with no '>' or no closing tag counts as no title.
  if (end == std::string::npos) return {};
  std::string raw;
  bool blank = true;  // blanks at the start go, runs of them become one
  for (char c : body.substr(start + 1, end - start - 1)) {
    // Control characters and DEL count as blanks too.
    const bool space = static_cast<unsigned char>(c) <= ' ' || c == 0x7F;
    if (space && !blank) raw += ' ';
    if (!space) raw += c;
    blank = space;
  }
  while (!raw.empty() && raw.back() == ' ') raw.pop_back();
  // The raw bytes are taken as UTF-8, unescaped in GBK, and then counted in UTF-16 so that the
  // limit is in characters.
  const std::u16string chars = util::gbk_to_utf16(util::html_unescape(util::utf8_to_gbk(raw)));
  if (static_cast<int64_t>(chars.size()) <= kMaxTitleChars) return util::utf16_to_gbk(chars);
  return util::utf16_to_gbk(chars.substr(0, kMaxTitleChars)) + "…"_t;
}

std::optional<RoomShortage> room_shortage(const std::string& local_path, int64_t total, int64_t held) {
  // A size of zero or an unknown size leaves nothing to check.
  if (total <= 0) return std::nullopt;
  const std::string folder = local_path.substr(0, local_path.rfind('/') + 1);
  // A bare file name has no folder part, so the current directory stands for it.
  const std::string where = folder.empty() ? std::string(".") : folder;
  // The largest file: what the file system's offsets hold, and this process's limit.
  int64_t largest = INT64_MAX;
  const long bits = ::pathconf(where.c_str(), _PC_FILESIZEBITS);
  // Offsets are signed: 32 bits allow at most 2^31 - 1 bytes. An answer of 64 bits, or -1 for
  // unknown, leaves no bound.
  if (bits > 0 && bits < 64) largest = (int64_t{1} << (bits - 1)) - 1;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < static_cast<rlim_t>(largest))
    largest = static_cast<int64_t>(limit.rlim_cur);
  // Here `needed` is the whole file, since no free space would help.
  if (total > largest) return RoomShortage{total, largest, true};
  struct statvfs fs {};
  // When the folder cannot be queried, no shortage is reported.
  if (::statvfs(where.c_str(), &fs) != 0) return std::nullopt;
  uint64_t free_bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(fs.f_bavail), static_cast<uint64_t>(fs.f_frsize), &free_bytes))
    return std::nullopt;
  // `held` is clamped to [0, total]: a total of 100 with 30 held needs 70, and with 150 held it
  // needs 0.
  const int64_t needed = total - std::min(std::max<int64_t>(held, 0), total);
  if (free_bytes < static_cast<uint64_t>(needed))
    return RoomShortage{needed, static_cast<int64_t>(std::min<uint64_t>(free_bytes, INT64_MAX)), false};
  return std::nullopt;
}

Text bytes_text(int64_t bytes) {
  // size_text shows sizes up to a thousand terabytes.
  if (bytes >= 0 && bytes < 1000LL * (1LL << 40)) return util::size_text(bytes);
  // Negative counts and counts past that bound are shown as the raw number followed by "字节".
  return Text::number(bytes) + " 字节"_t;
}

}  // namespace quarrow::download
