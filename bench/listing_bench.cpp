// Listing a folder of 200 sub-folders and 2,000 files with 10 ms of service
// latency per request: one request after another, against the listing as the
// program does it (folder information requests 8 at a time, file pages asked
// for ahead, 4 at a time, once two have come back full, both alongside each
// other).
//
//   listing_bench [PAIRS]      (default 3)
//
// Target: the listing at most 0.3 of the time of one request after another
// (medians), with the same texts. Figures only; nothing here fails.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "core/disk/listing.h"
#include "core/net/endpoints.h"
#include "core/state/login_state.h"
#include "server_fixture.h"
#include "text_testing.h"

using namespace quarrow;
using namespace quarrow::bench;

namespace {

constexpr double kTimeTarget = 0.3;

}  // namespace

int main(int argc, char** argv) {
  const int pairs = std::max(argc > 1 ? std::atoi(argv[1]) : 3, 1);
  std::printf("target: the listing <= %.1f of the time of one request after another (medians)\n", kTimeTarget);
  test::Emulator server;
  std::string account = "bench";
  server.create_account(account, "secret123");
  for (int i = 0; i < 200; ++i) server.create_folder(account, "folder " + std::to_string(i), -1, "desc");
  for (int i = 0; i < 2000; ++i) server.create_file(account, "file " + std::to_string(i) + ".txt", "x");
  net::set_endpoints(quarrow::testing::as_text(server.disk_url()), quarrow::testing::as_text(server.share_url()));
  state::set_cookie_text(quarrow::testing::as_text(server.create_session(account)));
  server.add_fault({"latency", "10", "disk", "", 0});

  std::vector<double> sequential_s, ahead_s;
  disk::FolderListing sequential, ahead;
  auto time_ahead = [&] {
    const auto start = Clock::now();
    ahead = disk::list_folder("-1");
    ahead_s.push_back(seconds_since(start));
  };
  auto time_sequential = [&] {
    const auto start = Clock::now();
    sequential = disk::list_folder_sequentially("-1");
    sequential_s.push_back(seconds_since(start));
  };
  alternate(pairs, time_ahead, time_sequential);
  const bool same = sequential.folders == ahead.folders && sequential.files == ahead.files;
  const double ratio = median(ahead_s) / median(sequential_s);

  std::printf("listing 200 folders + 2000 files, 10 ms latency per request, %d alternating pairs: median / best\n",
              pairs);
  std::printf("  one after another:         %.3f s / %.3f s\n", median(sequential_s), best(sequential_s));
  std::printf("  concurrent, pages ahead:   %.3f s / %.3f s\n", median(ahead_s), best(ahead_s));
  std::printf("  time ratio:                %.3f (target <= %.1f: %s)\n", ratio, kTimeTarget,
              ratio <= kTimeTarget ? "met" : "MISSED");
  std::printf("  texts identical:           %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
