// Byte ranges of a file and the arithmetic a download does with them: which
// ranges are still missing, and how the missing bytes are shared out among
// several connections.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quarrow::download {

// The bytes [first, end) of a file.
struct ByteRange {
  int64_t first = 0;
  int64_t end = 0;
  int64_t size() const { return end - first; }
  bool operator==(const ByteRange&) const = default;
};

// a + b of two counts read from the network; nothing when it does not fit.
std::optional<int64_t> checked_sum(int64_t a, int64_t b);

// Sorted, overlapping and touching ranges joined, empty ones dropped.
std::vector<ByteRange> normalized(std::vector<ByteRange> ranges);
// The ranges cut at `limit` (bytes at or past it dropped), normalized.
std::vector<ByteRange> clipped(const std::vector<ByteRange>& ranges, int64_t limit);
// The bytes of [0, size) that the ranges do not cover, in order.
std::vector<ByteRange> missing_ranges(const std::vector<ByteRange>& done, int64_t size);
int64_t byte_count(const std::vector<ByteRange>& ranges);
// The ranges minus one range.
std::vector<ByteRange> without(const std::vector<ByteRange>& ranges, ByteRange cut);

// The missing ranges shared out in up to `parts` runs of about equal bytes,
// no run smaller than `min_part` unless the bytes run out, returned in file
// order as one piece per missing range a run touches. `head`: bytes the first
// run holds already, just before the missing ones (an answer under way): it
// is that much shorter, and left out when little would remain of it.
std::vector<ByteRange> split_evenly(const std::vector<ByteRange>& missing, int parts, int64_t min_part,
                                    int64_t head = 0);

}  // namespace quarrow::download
