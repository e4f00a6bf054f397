/*
 * Cuts the fuzz input into lines and runs each one through the download's header readers:
 * Content-Range, plain counts and announced size bounds. Every size that is read then goes through
 * the range-splitting, summing and text-formatting arithmetic. After that, the lines are read
 * together as one header block, giving the total size, the retry delay, the validators and
 * If-Range. Any broken invariant aborts.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/download/answer_checks.h"
#include "core/download/byte_ranges.h"
#include "core/download/http_answer.h"
#include "core/download/progress.h"

namespace download = quarrow::download;
using quarrow::Text;

namespace {

// What a download computes from the sizes it read: nothing overflows, and the
// pieces it would share out cover exactly the bytes missing.
void size_arithmetic(int64_t size, int64_t offset) {
  // Only nonnegative sizes reach the arithmetic.
  if (size < 0) return;
  // An offset outside [0, size) falls back to 0. For example, size 10 with offset 12 gives head 0.
  const int64_t head = offset >= 0 && offset < size ? offset : 0;
  const std::vector<download::ByteRange> missing = download::missing_ranges({{0, head}}, size);
  for (int parts : {1, 4, 8}) {
    // For each part count, the pieces must keep the missing byte count and stay in order without
    // overlap.
    const std::vector<download::ByteRange> pieces = download::split_evenly(missing, parts, 1 << 20, head);
    if (download::byte_count(pieces) != download::byte_count(missing)) std::abort();
    for (size_t i = 1; i < pieces.size(); ++i)
      if (pieces[i].first < pieces[i - 1].end) std::abort();
  }
  // An empty result or a wrong sum aborts.
  if (auto total = download::checked_sum(head, size - head); !total || *total != size) std::abort();
  download::speed_text(size, 1);
  download::percent_text(head, size);
  download::bytes_text(size);
}

}  // namespace

// Header lines from the input (one per line): what a download reads off them
// is always consistent, and what it computes from them never overflows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  // Using <= yields one empty line for empty input, and a final empty line after a trailing
  // newline.
  for (size_t pos = 0; pos <= input.size();) {
    size_t nl = input.find('\n', pos);
    lines.push_back(input.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  for (const std::string& line : lines) {
    if (auto range = download::parse_content_range(line)) {
      // A range that has a first byte needs last >= first and, when the size is known, last <
      // size. For example, "0-99/100" passes.
      if (range->first >= 0 && (range->last < range->first || (range->size >= 0 && range->last >= range->size)))
        std::abort();
      // last + 1 must be computable without overflow.
      if (range->first >= 0 && !download::checked_sum(range->last, 1)) std::abort();
      size_arithmetic(range->size, range->first);
    }
    const int64_t count = download::parse_count(line);
    if (count < -1) std::abort();
    // count / 3 serves as an offset inside the count. A count of -1 returns early.
    size_arithmetic(count, count / 3);
    if (auto bounds = download::announced_size(Text::from_bytes(line)); bounds && bounds->least > bounds->most)
      std::abort();
  }
  int64_t total = -1;
  // The Content-Range total takes precedence; Content-Length is used only when no range total was
  // found.
  if (auto v = download::header_value(lines, "Content-Range"))
    if (auto range = download::parse_content_range(*v)) total = range->size;
  if (auto v = download::header_value(lines, "Content-Length"); v && total < 0) total = download::parse_count(*v);
  size_arithmetic(total, 0);
  const int delay = download::retry_delay_ms(lines);
  // Whatever the headers say, the delay must lie in 500..2000 ms.
  if (delay < 500 || delay > 2000) std::abort();
  download::FileIdentity id = download::validators_of(lines);
  id.size = total;
  id.strong_etag();
  if (!id.same_file(id)) std::abort();
  const std::string if_range = id.if_range();
  // If-Range must be empty, the etag, or the last-modified value.
  if (!if_range.empty() && if_range != id.etag && if_range != id.last_modified) std::abort();
  download::is_html(lines);
  download::page_title(input);
  return 0;
}
