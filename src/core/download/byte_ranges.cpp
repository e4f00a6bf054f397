#include "core/download/byte_ranges.h"

#include <algorithm>

namespace quarrow::download {

std::optional<int64_t> checked_sum(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

std::vector<ByteRange> normalized(std::vector<ByteRange> ranges) {
  std::erase_if(ranges, [](const ByteRange& r) { return r.end <= r.first; });
  std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  std::vector<ByteRange> out;
  for (const ByteRange& r : ranges) {
    if (!out.empty() && r.first <= out.back().end) out.back().end = std::max(out.back().end, r.end);
    else out.push_back(r);
  }
  return out;
}

std::vector<ByteRange> clipped(const std::vector<ByteRange>& ranges, int64_t limit) {
  std::vector<ByteRange> out;
  for (ByteRange r : ranges) {
    r.end = std::min(r.end, limit);
    out.push_back(r);
  }
  return normalized(std::move(out));
}

std::vector<ByteRange> missing_ranges(const std::vector<ByteRange>& done, int64_t size) {
  std::vector<ByteRange> out;
  int64_t at = 0;
  for (const ByteRange& r : clipped(done, size)) {
    if (r.first > at) out.push_back({at, r.first});
    at = std::max(at, r.end);
  }
  if (at < size) out.push_back({at, size});
  return out;
}

int64_t byte_count(const std::vector<ByteRange>& ranges) {
  int64_t n = 0;
  for (const ByteRange& r : ranges) n += r.size();
  return n;
}

std::vector<ByteRange> without(const std::vector<ByteRange>& ranges, ByteRange cut) {
  std::vector<ByteRange> out;
  for (const ByteRange& r : ranges) {
    if (r.end <= cut.first || r.first >= cut.end || cut.end <= cut.first) {
      out.push_back(r);
      continue;
    }
    if (r.first < cut.first) out.push_back({r.first, cut.first});
    if (r.end > cut.end) out.push_back({cut.end, r.end});
  }
  return out;
}

std::vector<ByteRange> split_evenly(const std::vector<ByteRange>& missing, int parts, int64_t min_part,
                                    int64_t head) {
  const std::vector<ByteRange> ranges = normalized(missing);
  const int64_t total = byte_count(ranges);
  if (total == 0) return {};
  // Cut points on the line of the head and the missing bytes laid end to end,
  // reckoned in 128 bits: a size named by a server may be near 2^63.
  const __int128 line = static_cast<__int128>(std::max<int64_t>(head, 0)) + total;
  const int64_t runs = static_cast<int64_t>(
      std::clamp<__int128>(min_part > 0 ? line / min_part : parts, 1, std::max(parts, 1)));
  std::vector<int64_t> cuts;  // in missing bytes, ascending, the last one `total`
  for (int64_t k = 1; k <= runs; ++k) {
    const int64_t cut = k == runs ? total : static_cast<int64_t>(k * line / runs - head);
    // A run of a few bytes is not worth a request: it joins the next one.
    const int64_t previous = cuts.empty() ? 0 : cuts.back();
    if (k < runs && cut - previous < min_part / 2) continue;
    cuts.push_back(cut);
  }
  std::vector<ByteRange> out;
  int64_t passed = 0;  // missing bytes before the current range
  size_t next = 0;     // the cut the current run ends at
  for (const ByteRange& r : ranges) {
    for (int64_t at = r.first; at < r.end;) {
      const int64_t piece_end = std::min(r.end, r.first + (cuts[next] - passed));
      out.push_back({at, piece_end});
      at = piece_end;
      if (at - r.first + passed == cuts[next]) ++next;
    }
    passed += r.size();
  }
  return out;
}

}  // namespace quarrow::download
