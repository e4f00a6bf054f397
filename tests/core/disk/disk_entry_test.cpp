// What a listing's texts mean: sizes in bytes and times to order by, read
// once where the answers are decoded.
#include <gtest/gtest.h>

#include "core/text/size_text.h"
#include "core/disk/disk_entry.h"
#include "core/text/codepage.h"

namespace quarrow::testing {
namespace {

// Sizes are a number with an optional K, M, G or T unit, with or without B, in any case and with
// spaces around it; each unit is a power of 1024. For example, 0.5T is 0.5 × 1024⁴ = 549755813888.
// Anything unreadable gives -1.
TEST(DiskEntry, SizeTextsInBytes) {
  struct Case {
    const char* text;
    int64_t bytes;
  };
  const Case cases[] = {
      {"532 B", 532},
      {"0 B", 0},
      {"1.2 K", 1229},  // 1.2 × 1024 = 1228.8
      {"293.0 K", 300032},
      {"3.4 M", 3565158},
      {"2.0 G", 2147483648},
      {"0.5T", 549755813888},
      {"10.5 MB", 11010048},
      {"1 GB", 1073741824},
      {" 12 kb ", 12288},
      {"7", 7},
      {"", -1},
      {"K", -1},
      {"未知", -1},
      {"-5 K", -1},
      {"1.2.3 K", -1},
      {"1,5 M", -1},
      {"99999999999 G", -1},  // past what 64 bits hold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each text is first turned into GBK, the code page the service's texts arrive in.
    EXPECT_EQ(util::parse_size_text(util::utf8_to_gbk(c.text)), c.bytes);
  }
}

// The service's texts come back in the program's one size format, with the
// number the service gave.
TEST(DiskEntry, SizeTextsInTheOneFormat) {
  // Below 1 K a size stays in whole bytes; above that it gets one decimal. The service's digits
  // survive the trip through bytes: "293.0 K" → 300032 bytes → "293.0 KB".
  const std::pair<const char*, const char*> cases[] = {
      {"0 B", "0 B"},         {"532 B", "532 B"},         {"1023 B", "1023 B"},   {"1.0 K", "1.0 KB"},
      {"1.2 K", "1.2 KB"},    {"293.0 K", "293.0 KB"},    {"999.9 K", "999.9 KB"}, {"1.0 M", "1.0 MB"},
      {"3.4 M", "3.4 MB"},    {"1023.9 M", "1023.9 MB"},  {"2.0 G", "2.0 GB"},    {"512.3 G", "512.3 GB"}};
  for (const auto& [service, shown] : cases)
    EXPECT_EQ(disk::size_text_of(util::parse_size_text(Text::from_bytes(service))), Text::from_bytes(shown)) << service;
  // -1, the size of an unreadable text, shows as an empty text.
  EXPECT_EQ(disk::size_text_of(-1), "");
}

// `time_order` turns a listing's time text into seconds since the epoch, taking relative texts
// from `now`. Dates and times count from `midnight`, which is `now` rounded down to a whole day.
TEST(DiskEntry, TimesToOrderBy) {
  const int64_t now = 1709290800;  // 2024-03-01 11:00:00
  const int64_t day = 86400;
  // 1709290800 / 86400 = 19783 whole days, so midnight is 19783 × 86400 = 1709251200, and 11:00 is
  // 39600 seconds past it.
  const int64_t midnight = now / day * day;
  struct Case {
    const char* text;
    int64_t order;
  };
  const Case cases[] = {
      {"2024-03-01", midnight},
      {"2024-02-29", midnight - day},
      {"1970-01-01", 0},
      {"2024-03-01 08:30", midnight + 8 * 3600 + 30 * 60},
      {"2024-03-01 08:30:15", midnight + 8 * 3600 + 30 * 60 + 15},
      {"刚刚", now},
      {"20 秒前", now - 20},
      {"5分钟前", now - 300},
      {"3 小时前", now - 3 * 3600},
      {"2 天前", now - 2 * day},
      {"昨天", now - day},
      {"前天", now - 2 * day},
      {"昨天 10:15", midnight - day + 10 * 3600 + 15 * 60},
      {"", disk::kUnknownTime},
      {"2024-13-01", disk::kUnknownTime},
      {"2024-03-01 25:00", disk::kUnknownTime},
      {"很久以前", disk::kUnknownTime},
      {"5 年前", disk::kUnknownTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Relative texts such as "2 天前" subtract whole days from `now` itself, while "昨天 10:15" counts
    // from the day before's midnight. Texts that cannot be read, including a years unit or a month
    // 13, give `kUnknownTime`.
    EXPECT_EQ(disk::time_order(util::utf8_to_gbk(c.text), now), c.order);
  }
}

}  // namespace
}  // namespace quarrow::testing
