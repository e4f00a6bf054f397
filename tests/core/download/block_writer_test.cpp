// BlockWriter: what reaches the file, and that writes end on page boundaries
// with little held back. No server needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <numeric>
#include <vector>

#include "core/download/block_writer.h"
#include "download_support.h"

namespace quarrow::testing {
namespace {

using download::BlockWriter;

// Each case writes a head of c.start bytes, then appends pieces through the writer. After every
// piece the position has moved by exactly that piece. The flushed offset is either still the start
// or a multiple of kPage. Fewer than kMinWrite + kPage bytes stay unwritten. After flush(), the
// file is the head followed by every appended byte.
TEST(BlockWriter, WritesEndOnPageBoundariesAndEveryByteArrives) {
  struct Case {
    const char* name;
    int64_t start;
    std::vector<size_t> pieces;
  };
  const Case cases[] = {
      {"mixed pieces from 0", 0, {100, 70000, 5, 300000, 4096, 1, 65536, 131072}},
      {"from an offset off a page", 5000, {70000, 3, 200000, 9999}},
      {"many small pieces", 0, std::vector<size_t>(1000, 100)},
      {"one piece of megabytes", 123, {3 << 20}},
      {"pieces smaller than what is held past the boundary", 4000, {64 * 1024, 10, 10, 10, 5000, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The head fills the file up to c.start, so the final hash also shows that the writer left
    // those bytes untouched.
    const std::string head(static_cast<size_t>(c.start), 'h');
    write_file(dir / "f.bin", head);
    const int fd = ::open((dir / "f.bin").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const size_t total = std::accumulate(c.pieces.begin(), c.pieces.end(), size_t{0});
    const std::string bytes = test::generated_bytes(test::Pattern::dense, 0, total);
    // The writer counts in file offsets from c.start, not in bytes appended, so position() and
    // flushed() are compared against c.start plus what was appended.
    BlockWriter writer(fd, c.start);
    size_t at = 0;
    for (size_t piece : c.pieces) {
      ASSERT_TRUE(writer.append(bytes.data() + at, piece));
      at += piece;
      EXPECT_EQ(writer.position(), c.start + static_cast<int64_t>(at));
      // Flushed may still equal the start because nothing has been written yet; for example, a
      // start of 5000 or 123 is not on a page boundary.
      EXPECT_TRUE(writer.flushed() == c.start || writer.flushed() % static_cast<int64_t>(BlockWriter::kPage) == 0)
          << "written up to " << writer.flushed();
      EXPECT_LT(writer.position() - writer.flushed(), static_cast<int64_t>(BlockWriter::kMinWrite + BlockWriter::kPage))
          << "little is held back";
    }
    // The final flush writes the tail that was held back short of a page boundary; without it the
    // file would be missing those bytes and the hash would differ.
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(writer.flushed(), c.start + static_cast<int64_t>(total));
    ::close(fd);
    EXPECT_EQ(sha256_file(dir / "f.bin"), sha256_of(head + bytes));
  }
}

TEST(BlockWriter, AWriteThatFailsIsReported) {
  TempDir dir;
  write_file(dir / "f.bin", "");
  // A read-only descriptor makes the first real write fail, and the test expects 200000 bytes to
  // be enough for append to attempt one and return false.
  const int fd = ::open((dir / "f.bin").c_str(), O_RDONLY);  // not open for writing
  ASSERT_GE(fd, 0);
  BlockWriter writer(fd, 0);
  const std::string bytes(200000, 'x');
  EXPECT_FALSE(writer.append(bytes.data(), bytes.size()));
  ::close(fd);
  // Nothing reached the file, so it is still empty.
  EXPECT_EQ(sha256_file(dir / "f.bin"), sha256_of(""));
}

}  // namespace
}  // namespace quarrow::testing
