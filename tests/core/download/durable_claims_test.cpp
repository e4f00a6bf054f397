// What a partial file's record claims survives a power loss: ranges are
// claimed as on the disk only once the file has been synced after they were
// written; the ranges written since count only until the machine restarts.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "core/download/partial_file.h"
#include "core/download/segmented_download.h"
#include "download_support.h"

namespace {
std::atomic<int> g_syncs{0};
}  // namespace

// Every fdatasync of this test program passes here: the tests count them.
extern "C" int fdatasync(int fd) {
  g_syncs.fetch_add(1);
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace quarrow::testing {
namespace {

using download::ByteRange;
using Ranges = std::vector<ByteRange>;
constexpr int64_t kMiB = 1 << 20;

// Every byte of `inner` is in `outer`.
bool covers(const Ranges& outer, Ranges inner) {
  for (const ByteRange& r : outer) inner = download::without(inner, r);
  return download::byte_count(inner) == 0;
}

class DurableClaimsTest : public DownloadTest {
 protected:
  Text target() const { return dir_.text() + "data.bin"; }
  std::filesystem::path path() const { return dir_ / "data.bin"; }

  struct Claim {
    Ranges done, durable;
    int syncs = 0;  // fdatasync calls before it
  };
};

// Over several connections until the first sync (five seconds), then stopped: a record
// claims more as on the disk only after a sync since the record before, never
// more than is in the file; between syncs it follows the file ahead of the
// disk; the stop syncs, and the rest comes on the next run.
TEST_F(DurableClaimsTest, ARecordClaimsTheDiskOnlyAfterASync) {
  const int64_t size = 8 * kMiB;
  Shared s = share_generated("claims.bin", static_cast<uint64_t>(size));
  const Text url = direct_url(s);
  server().add_fault({"rate", std::to_string(kMiB / 4), "share", "/dl/"});
  std::atomic<int> busy{1};
  std::mutex mutex;
  std::vector<Claim> claims;
  download::TransferOptions o;
  o.connections = 4;
  o.busy = &busy;
  o.on_ranges = [&](const download::FileIdentity&, const Ranges& done, const Ranges& durable) {
    std::lock_guard lock(mutex);
    claims.push_back({download::normalized(done), download::normalized(durable), g_syncs.load()});
    if (download::byte_count(claims.back().durable) > 0) busy = 0;  // after the first sync in the transfer
    return true;
  };
  EXPECT_EQ(download::segmented_download(url, target(), nullptr, o), "ok");
  ASSERT_GE(claims.size(), 3u);
  bool ahead = false;
  for (size_t i = 1; i < claims.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(covers(claims[i].done, claims[i].durable)) << "nothing claimed on the disk that is not in the file";
    if (claims[i].durable != claims[i - 1].durable) {
      EXPECT_GT(claims[i].syncs, claims[i - 1].syncs) << "a sync before a record that claims more on the disk";
    }
    ahead = ahead || claims[i].durable != claims[i].done;
  }
  EXPECT_TRUE(ahead) << "between syncs the record follows the file";
  const Ranges kept = claims.back().done;
  EXPECT_EQ(claims.back().durable, kept) << "a stop syncs what is there";
  EXPECT_LT(download::byte_count(kept), size);
  EXPECT_EQ(range_not_generated(path(), kept), "");

  server().clear_faults();
  busy = 1;
  o.on_ranges = nullptr;
  o.done = kept;
  EXPECT_EQ(download::segmented_download(url, target(), nullptr, o), "ok");
  EXPECT_EQ(sha256_file(path()), s.sha256);
}

// The ranges written but perhaps not on the disk count in the boot that wrote
// them; after a restart only the synced ones do, and a record of another boot
// written back loses them.
TEST_F(DurableClaimsTest, WrittenRangesCountUntilTheMachineRestarts) {
  const Ranges durable = {{0, 100}}, written = {{0, 300}, {1000, 1200}};
  ASSERT_TRUE(download::write_record(target(), {"https://s/i1", 5000, "\"e\"", {}, durable, written, {}}));
  auto record = download::read_record(target());
  ASSERT_TRUE(record);
  ASSERT_FALSE(record->boot.empty()) << "this machine names its boot";
  EXPECT_EQ(download::ranges_in_file(*record, 5000), written);
  EXPECT_EQ(download::ranges_in_file(*record, 250), (Ranges{{0, 250}}));

  // As after a restart: another boot's cache is gone.
  std::string text;
  {
    std::ifstream in(dir_ / ".data.bin.quarrow", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = text.find("boot=" + record->boot);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 5 + record->boot.size(), "boot=another-boot");
  write_file(dir_ / ".data.bin.quarrow", text);
  record = download::read_record(target());
  ASSERT_TRUE(record);
  EXPECT_EQ(download::ranges_in_file(*record, 5000), durable);
  ASSERT_TRUE(download::write_record(target(), *record));
  record = download::read_record(target());
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->written.empty());
  EXPECT_EQ(download::ranges_in_file(*record, 5000), durable);
}

}  // namespace
}  // namespace quarrow::testing
