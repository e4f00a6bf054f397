// The writer thread beside the receiving one: every byte reaches the file in
// order with little held in memory, a write that fails is seen by the
// receiver at its next piece, and a disk that fills while an answer comes in
// fails the transfer with words and leaves only bytes of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <numeric>
#include <vector>

#include "core/download/ranged_download.h"
#include "core/download/segmented_download.h"
#include "core/download/write_behind.h"
#include "download_support.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using download::ByteRange;
using download::WriteBehind;

// The most bytes that can be appended but not yet written: every buffer of the ring full at once.
constexpr int64_t kHeld = static_cast<int64_t>(WriteBehind::kBuffers * WriteBehind::kBuffer);

// Piece sizes below, at and far above one buffer, and start offsets off a page boundary, check
// that pieces split and join across buffers without losing order.
TEST(WriteBehind, EveryByteArrivesInOrderWithLittleHeld) {
  struct Case {
    const char* name;
    int64_t start;
    std::vector<size_t> pieces;
    bool hand_over_each = false;  // as a slow link's ticks do
  };
  const Case cases[] = {
      {"mixed pieces from 0", 0, {100, 70000, 5, 300000, 4096, 1, 65536, 1 << 20}},
      {"from an offset off a page", 5000, {70000, 3, 200000, 9999, 3 << 20}},
      {"many small pieces", 0, std::vector<size_t>(3000, 1000)},
      {"one piece of megabytes", 123, {5 << 20}},
      {"handed over after each piece", 777, {10, 300000, 4095, 1, 600000}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The file is pre-filled with start bytes and opened without truncation, so the writer must
    // write from the offset it is given and leave the head alone.
    const std::string head(static_cast<size_t>(c.start), 'h');
    write_file(dir / "f.bin", head);
    const int fd = ::open((dir / "f.bin").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const size_t total = std::accumulate(c.pieces.begin(), c.pieces.end(), size_t{0});
    const std::string bytes = test::generated_bytes(test::Pattern::dense, 0, total);
    {
      WriteBehind writer(fd, c.start);
      size_t at = 0;
      for (size_t piece : c.pieces) {
        ASSERT_TRUE(writer.append(bytes.data() + at, piece));
        at += piece;
        if (c.hand_over_each) ASSERT_TRUE(writer.hand_over());
        // position counts appended bytes at once, while flushed lags behind it by at most kHeld
        // and never falls below the start offset.
        EXPECT_EQ(writer.position(), c.start + static_cast<int64_t>(at));
        EXPECT_LE(writer.position() - writer.flushed(), kHeld) << "memory stays within the buffers";
        EXPECT_GE(writer.flushed(), c.start);
      }
      // flush waits until the writer thread has written everything, so flushed then reaches the
      // end.
      ASSERT_TRUE(writer.flush());
      EXPECT_EQ(writer.flushed(), c.start + static_cast<int64_t>(total));
    }
    ::close(fd);
    // The writer goes out of scope before the descriptor is closed; the hash over head plus bytes
    // checks both the head and the order of every byte.
    EXPECT_EQ(sha256_file(dir / "f.bin"), sha256_of(head + bytes));
  }
}

// A device that is always full fails with ENOSPC and a descriptor opened read-only fails with
// EBADF; each error must come back through append, flush and hand_over.
TEST(WriteBehind, AFailedWriteReachesTheReceiverWithItsError) {
  struct Case {
    const char* name;
    const char* path;
    int flags;
    int error;
  };
  TempDir dir;
  write_file(dir / "f.bin", "");
  const std::string read_only = (dir / "f.bin").string();
  const Case cases[] = {
      {"a device that is always full", "/dev/full", O_WRONLY, ENOSPC},
      {"a file not open for writing", read_only.c_str(), O_RDONLY, EBADF},
  };
  // Each piece is exactly one buffer, so every append fills one buffer of the ring.
  const std::string bytes(WriteBehind::kBuffer, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ::open(c.path, c.flags);
    ASSERT_GE(fd, 0);
    {
      WriteBehind writer(fd, 0);
      // The receiver goes on until the writer's failure comes back to it, with
      // no more than the ring in flight.
      int appended = 0;
      bool ok = true;
      // The counter includes the append that failed; appends can still succeed while the ring has
      // room, so the failure shows up only once the writer thread has hit it and the ring fills,
      // hence the bound of kBuffers + 2.
      for (; ok && appended < 100; ++appended) ok = writer.append(bytes.data(), bytes.size());
      EXPECT_FALSE(ok);
      EXPECT_EQ(errno, c.error);
      EXPECT_LE(appended, static_cast<int>(WriteBehind::kBuffers) + 2);
      // errno is cleared so the next check proves that flush reports the stored error again rather
      // than leaving an old errno behind.
      errno = 0;
      EXPECT_FALSE(writer.flush());
      EXPECT_EQ(errno, c.error);
      EXPECT_FALSE(writer.hand_over());
      EXPECT_EQ(writer.flushed(), 0) << "nothing is claimed as written";
    }
    ::close(fd);
  }
  // Nothing was written to the read-only file, so it stays empty.
  EXPECT_EQ(sha256_file(dir / "f.bin"), sha256_of(""));
}

// A tmpfs of its own, filled up by another writer while the answer comes in.
// Mounting needs root; elsewhere the test says so and skips.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
    // The 8 MiB tmpfs holds the 6 MiB download with little room to spare; on failure the errno
    // text is kept for the skip message.
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8m,mode=0700") == 0) mounted_ = true;
    else why_not_ = std::strerror(errno);
  }
  ~SmallDisk() {
    // A detached unmount goes ahead even while the download's file may still be open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  // Blocks of zeros are written and flushed until a write or flush fails, that is, until the tmpfs
  // is full.
  void fill() {
    std::ofstream out(at_ / "filler", std::ios::binary);
    const std::string block(4096, '\0');
    while (out.write(block.data(), block.size()) && out.flush()) {
    }
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string why_not_;
};

class DiskFillsTest : public DownloadTest {};

// The file is 6 MiB against an 8 MiB disk, so the transfer would fit on its own and fails only
// because fill takes the space.
TEST_F(DiskFillsTest, WhileTheAnswerComesInTheTransferFailsWithWordsAndKeepsOnlyFileBytes) {
  constexpr uint64_t kSize = 6 << 20;
  const Shared shared = share_generated("fills.bin", kSize);
  const Text url = direct_url(shared);
  // 0 runs ranged_download directly over one connection; 1 and 3 go through segmented_download.
  for (const int connections : {0, 1, 3}) {  // 0: ranged_download itself
    SCOPED_TRACE("connections " + std::to_string(connections));
    TempDir folder;
    SmallDisk disk(folder.path());
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs needs root (CAP_SYS_ADMIN) to mount: " << disk.why_not();
    server().clear_faults();
    // At 2 MiB per second the 6 MiB answer takes about three seconds, so the transfer is still
    // receiving when the disk fills.
    server().add_fault({"rate", std::to_string(2 << 20), "share", "/dl/"});
    const std::filesystem::path path = folder.path() / "fills.bin";
    std::mutex mutex;
    std::vector<ByteRange> claimed;
    download::TransferReport report;
    download::TransferOptions options;
    options.report = &report;
    options.retry_busy = false;
    options.connections = std::max(connections, 1);
    if (connections > 0)
      options.on_ranges = [&](const download::FileIdentity&, const std::vector<ByteRange>& done,
                              const std::vector<ByteRange>&) {
        std::lock_guard lock(mutex);
        claimed = done;
        return true;
      };
    const Text target = folder.text() + "fills.bin";
    // The transfer runs on its own thread so this one can watch the file and fill the disk
    // meanwhile.
    auto result = std::async(std::launch::async, [&] {
      return connections == 0 ? download::ranged_download(url, target, {}, 0, false, options)
                              : download::segmented_download(url, target, {}, options);
    });
    // st_blocks above zero shows bytes were really stored before the disk fills, so the failure
    // strikes a transfer in progress.
    ASSERT_TRUE(test::wait_until([&] {
      struct stat st {};
      return ::stat(path.c_str(), &st) == 0 && st.st_blocks > 0;
    })) << "bytes reach the file";
    disk.fill();
    EXPECT_EQ(result.get(), download::failure::write_error());
    // The report flags are checked only for ranged_download.
    if (connections == 0) {
      EXPECT_TRUE(report.disk_full) << "the writer's ENOSPC reaches the receiver";
      EXPECT_TRUE(report.local_file);
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "the partial file stays";
    const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
    EXPECT_LT(size, static_cast<int64_t>(kSize));
    // One connection writes from 0 on, so the file's length is what it kept; segments write at
    // several offsets, so only the ranges last reported as done are checked.
    std::vector<ByteRange> kept = {{0, size}};
    if (connections > 0) {
      std::lock_guard lock(mutex);
      kept = claimed;
    }
    EXPECT_GT(download::byte_count(kept), 0);
    // An empty text means every kept range holds the generated pattern at its offset.
    EXPECT_EQ(range_not_generated(path, kept), "") << "the ranges kept hold the file's bytes";
    // For one connection the whole partial file must equal the first size bytes of the pattern.
    if (connections == 0) EXPECT_EQ(sha256_file(path), sha256_of(test::generated_bytes(test::Pattern::dense, 0,
                                                                                        static_cast<size_t>(size))));
  }
}

}  // namespace
}  // namespace quarrow::testing
