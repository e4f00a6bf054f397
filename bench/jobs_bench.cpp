// Several files at once against one at a time, where the server holds every
// connection to a rate of its own (as cloud disks do): `quarrow-cli get
// LINK… -j 4` against `-j 1`, each a process from start to exit, on eight
// generated files.
//
//   jobs_bench [FILES] [SIZE_KIB] [RATE_KIB_PER_S] [PAIRS]   (default 8 files of 2048 KiB, 512 KiB/s, 3 pairs)
//
// Target: -j 4 at least 3.5 times as fast as -j 1 (medians), every file byte
// for byte the server's. Figures only; nothing here fails.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "server_fixture.h"

using namespace quarrow;
using namespace quarrow::bench;

namespace {

constexpr double kSpeedTarget = 3.5;

}  // namespace

int main(int argc, char** argv) {
  const std::string cli = QUARROW_CLI_BINARY;
  const int files = std::max(argc > 1 ? std::atoi(argv[1]) : 8, 1);
  const uint64_t size = static_cast<uint64_t>(argc > 2 ? std::atoll(argv[2]) : 2048) << 10;
  const uint64_t rate = static_cast<uint64_t>(argc > 3 ? std::atoll(argv[3]) : 512) << 10;
  const int pairs = std::max(argc > 4 ? std::atoi(argv[4]) : 3, 1);
  char folder_template[] = "/tmp/quarrow-bench-XXXXXX";
  const std::string folder = ::mkdtemp(folder_template);
  std::printf("target: -j 4 >= %.1fx the speed of -j 1 on %d files of %.0f KiB at %.0f KiB/s per connection "
              "(medians), every file exact\n",
              kSpeedTarget, files, static_cast<double>(size) / 1024, static_cast<double>(rate) / 1024);

  test::Emulator server;
  server.create_account("bench", "secret123");
  std::vector<std::string> links, names;
  for (int i = 0; i < files; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    // Each file its own content: the pattern's offset differs by name length only, so sizes differ a little.
    test::FileInfo f = server.create_generated_file("bench", name, size + static_cast<uint64_t>(i));
    links.push_back(server.share_url() + "/" + f.key);
    names.push_back(name);
  }
  server.add_fault({"rate", std::to_string(rate), "share", "/dl/"});
  ::setenv("QUARROW_DISK_HOST", server.disk_url().c_str(), 1);
  ::setenv("QUARROW_SHARE_HOST", server.share_url().c_str(), 1);
  ::setenv("QUARROW_RUN_DIR", folder.c_str(), 1);

  std::vector<double> one_s, four_s;
  bool all_exact = true;
  auto run = [&](const char* jobs, std::vector<double>& times) {
    const std::string out_dir = folder + "/out-" + jobs;
    std::filesystem::remove_all(out_dir);
    std::filesystem::create_directories(out_dir);
    std::vector<std::string> args = {cli, "get"};
    args.insert(args.end(), links.begin(), links.end());
    for (const char* a : {"-o", out_dir.c_str(), "-c", "1", "-j", jobs}) args.push_back(a);
    std::string printed;  // the paths saved
    const double t = run_timed(args, &printed, true);
    times.push_back(t > 0 ? t : 1e9);
    for (int i = 0; i < files; ++i) {
      std::ifstream in(out_dir + "/" + names[i], std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      all_exact = all_exact && t > 0 && bytes == test::generated_bytes(test::Pattern::dense, 0, size + i);
    }
  };
  alternate(pairs, [&] { run("4", four_s); }, [&] { run("1", one_s); });

  const double ratio = median(one_s) / median(four_s);
  std::printf("\n%d files, %d alternating pairs (-j 4, -j 1, -j 1, -j 4, ...): median / best\n", files, pairs);
  std::printf("  -j 1: %.3f s / %.3f s\n", median(one_s), best(one_s));
  std::printf("  -j 4: %.3f s / %.3f s\n", median(four_s), best(four_s));
  std::printf("  speed ratio -j 4 / -j 1: median %.3f  (target >= %.1f: %s)\n", ratio, kSpeedTarget,
              ratio >= kSpeedTarget ? "met" : "MISSED");
  std::printf("  every file byte for byte the server's: %s\n", all_exact ? "yes" : "NO");
  std::filesystem::remove_all(folder);
  return 0;
}
