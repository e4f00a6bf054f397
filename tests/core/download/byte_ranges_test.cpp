// Range arithmetic of transfers in pieces, and the ranges a partial file's
// record stands for. No server needed.
#include <gtest/gtest.h>

#include "core/download/byte_ranges.h"
#include "core/download/partial_file.h"
#include "download_support.h"

namespace quarrow::testing {
namespace {

using download::ByteRange;
using Ranges = std::vector<ByteRange>;

// Ranges are half-open, as the cases show: {0,10} over a size of 10 leaves nothing missing. This
// function prints them as "first-end" joined by commas, with an empty string for no ranges.
std::string text_of(const Ranges& ranges) {
  std::string out;
  for (const ByteRange& r : ranges) out += (out.empty() ? "" : ",") + std::to_string(r.first) + "-" + std::to_string(r.end);
  return out;
}

// normalized sorts the ranges, merges touching and overlapping ones (0-2 and 2-3 become 0-3), and
// drops the empty {0,0}. It does not clip to the size, so 4-20 stays. missing_ranges reports only
// the gaps inside 0..size.
TEST(ByteRanges, NormalizedClippedAndMissing) {
  struct Case {
    const char* name;
    Ranges done;
    int64_t size;
    const char* normalized;
    const char* missing;
  };
  const Case cases[] = {
      {"nothing", {}, 10, "", "0-10"},
      {"the sentinel of a record", {{0, 0}}, 10, "", "0-10"},
      {"unsorted, touching and overlapping", {{5, 7}, {0, 2}, {2, 3}, {6, 9}}, 10, "0-3,5-9", "3-5,9-10"},
      {"all there", {{0, 10}}, 10, "0-10", ""},
      {"past the end", {{4, 20}}, 10, "4-20", "0-4"},
      {"a hole at the start", {{3, 10}}, 10, "3-10", "0-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(download::normalized(c.done)), c.normalized);
    EXPECT_EQ(text_of(download::missing_ranges(c.done, c.size)), c.missing);
  }
  // clipped trims 6-12 to 6-10 and drops 20-30, which starts past 10; without cuts 5-25 out of
  // both ranges; byte_count sums the lengths, 4 + 4 = 8.
  EXPECT_EQ(text_of(download::clipped({{0, 4}, {6, 12}, {20, 30}}, 10)), "0-4,6-10");
  EXPECT_EQ(text_of(download::without({{0, 10}, {20, 30}}, {5, 25})), "0-5,25-30");
  EXPECT_EQ(download::byte_count({{0, 4}, {6, 10}}), 8);
}

// split_evenly takes the missing ranges, a part count, a smallest run M and a head. For 8003 bytes
// in four parts it gives runs of 2000, 2001, 2001 and 2001. For 2500 bytes in eight parts it gives
// two runs of 1250, none below M. A run that crosses a hole becomes one piece per range.
TEST(ByteRanges, SplitEvenlySharesTheMissingBytesOut) {
  constexpr int64_t M = 1000;  // the smallest run in these cases
  struct Case {
    const char* name;
    Ranges missing;
    int parts;
    int64_t head;
    const char* pieces;
  };
  const Case cases[] = {
      {"four even runs", {{0, 8000}}, 4, 0, "0-2000,2000-4000,4000-6000,6000-8000"},
      {"rounding: the last run takes the rest", {{0, 8003}}, 4, 0, "0-2000,2000-4001,4001-6002,6002-8003"},
      {"fewer runs than parts: none below the smallest", {{0, 2500}}, 8, 0, "0-1250,1250-2500"},
      {"less than one run", {{0, 700}}, 4, 0, "0-700"},
      {"one part", {{0, 5000}}, 1, 0, "0-5000"},
      {"a run spanning a hole is a piece per range", {{0, 1500}, {3000, 4500}}, 3, 0,
       "0-1000,1000-1500,3000-3500,3500-4500"},
      {"the head shortens the first run", {{1000, 8000}}, 4, 1000, "1000-2000,2000-4000,4000-6000,6000-8000"},
      {"a head of the whole first run leaves it out", {{2000, 8000}}, 4, 2000, "2000-4000,4000-6000,6000-8000"},
      {"a few bytes left of the first run join the next", {{1000, 3005}}, 8, 1000, "1000-2003,2003-3005"},
      {"nothing missing", {}, 4, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ranges pieces = download::split_evenly(c.missing, c.parts, M, c.head);
    EXPECT_EQ(text_of(pieces), c.pieces);
    // Comparing normalized forms checks that every missing byte is covered; an overlap would merge
    // away here, so the exact piece text above is what rules overlaps out.
    EXPECT_EQ(text_of(download::normalized(pieces)), text_of(download::normalized(c.missing)))
        << "every missing byte once";
  }
}

// The record's size stays at 5000 while the file size varies. Empty done means a single-stream
// record: the file from 0 to its size. The {0,0} sentinel marks a pieces record with nothing done
// yet. Pieces are clipped to the file.
TEST(ByteRanges, TheRangesARecordStandsFor) {
  struct Case {
    const char* name;
    Ranges done;
    int64_t file_size;
    const char* expected;
  };
  const Case cases[] = {
      {"a single-stream record: the file from its start", {}, 5000, "0-5000"},
      {"an empty single-stream file", {}, 0, ""},
      {"pieces with none done yet", {{0, 0}}, 5000, ""},
      {"pieces", {{0, 100}, {2000, 2500}}, 5000, "0-100,2000-2500"},
      {"pieces past a file cut short", {{0, 100}, {2000, 2500}}, 2100, "0-100,2000-2100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    download::PartialRecord record{"https://s/i1", 5000, {}, {}, c.done};
    EXPECT_EQ(text_of(download::ranges_in_file(record, c.file_size)), c.expected);
  }
}

// Both the empty list and the {0,0} sentinel must survive a write and a read as themselves,
// because ranges_in_file reads them differently; the etag must come back too.
TEST(ByteRanges, RecordsKeepTheirRanges) {
  TempDir dir;
  const Text target = dir.text() + "f.bin";
  for (const Ranges& done : {Ranges{}, Ranges{{0, 0}}, Ranges{{0, 1048576}, {4194304, 5000000}}}) {
    SCOPED_TRACE(text_of(done));
    ASSERT_TRUE(download::write_record(target, {"https://s/i1", 9000000, "\"1-1-9000000\"", {}, done}));
    auto record = download::read_record(target);
    ASSERT_TRUE(record);
    EXPECT_EQ(text_of(record->done), text_of(done));
    EXPECT_EQ(record->etag, "\"1-1-9000000\"");
  }
}

}  // namespace
}  // namespace quarrow::testing
