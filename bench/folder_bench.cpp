// A disk folder downloaded whole: `quarrow-cli get --id FOLDER/ -j 4` on a
// folder of small files, in files per second, beside curl fetching the same
// direct URLs four at once (--parallel --parallel-max 4); then the memory a
// listed tree of many files takes: the walk of a tree of folders into an
// engine that holds every task (paused, nothing fetched).
//
//   folder_bench [FILES] [SIZE_BYTES] [PAIRS] [TREE_FILES]   (default 1000 files of 1024 bytes, 3 pairs, 100000)
//
// Target: at least a tenth of the reference's files per second (medians),
// every file exact: each file costs six requests here (its share information,
// the share page, its frame, the form, the redirect, the file) and a record
// beside the partial file, where curl makes one request. Figures only;
// nothing here fails.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/config/config_store.h"
#include "core/config/run_dir.h"
#include "core/config/scramble.h"
#include "core/download/direct_link.h"
#include "core/download/engine.h"
#include "core/download/folder_walk.h"
#include "core/net/endpoints.h"
#include "core/state/login_state.h"
#include "core/text/codepage.h"
#include "server_fixture.h"

using namespace quarrow;
using namespace quarrow::bench;

int main(int argc, char** argv) {
  const std::string cli = QUARROW_CLI_BINARY;
  const int files = std::max(argc > 1 ? std::atoi(argv[1]) : 1000, 1);
  const uint64_t size = static_cast<uint64_t>(argc > 2 ? std::atoll(argv[2]) : 1024);
  const int pairs = std::max(argc > 3 ? std::atoi(argv[3]) : 3, 1);
  const int tree_files = std::max(argc > 4 ? std::atoi(argv[4]) : 100000, 1000);
  char folder_template[] = "/tmp/quarrow-bench-XXXXXX";
  const std::string folder = ::mkdtemp(folder_template);
  std::printf("target: get --id FOLDER/ -j 4 >= 0.1 x the files per second of curl --parallel --parallel-max 4 on "
              "the same direct URLs (%d files of %llu bytes, medians), every file exact\n",
              files, static_cast<unsigned long long>(size));

  test::Emulator server;
  server.create_account("bench", "secret123");
  const std::string cookie = server.create_session("bench");
  const int64_t disk_folder = server.create_folder("bench", "小文件").id;
  server.create_files("bench", "f{n}.bin", files, disk_folder, size);
  ::setenv("QUARROW_DISK_HOST", server.disk_url().c_str(), 1);
  ::setenv("QUARROW_SHARE_HOST", server.share_url().c_str(), 1);
  ::setenv("QUARROW_RUN_DIR", folder.c_str(), 1);
  net::set_endpoints(util::from_local_path(server.disk_url()), util::from_local_path(server.share_url()));
  config::set_run_dir(util::from_local_path(folder + "/"));
  config::config_write("配置"_t, "ck", config::scramble_text(util::from_local_path(cookie)));
  state::set_cookie_text(util::from_local_path(cookie));

  // The reference's list: every file's direct URL, through its share page.
  std::string curl_config;
  std::vector<std::string> names;
  for (const test::FileInfo& f : server.files()) {
    if (f.folder != disk_folder) continue;
    Text name, size_text, error;
    const Text direct = download::resolve_direct_link(util::from_local_path(server.share_url() + "/" + f.key), {},
                                                      name, size_text, error);
    curl_config += "url = \"" + util::local_path(direct) + "\"\noutput = \"" + f.name + "\"\n";
    names.push_back(f.name);
  }
  std::ofstream(folder + "/curl.cfg") << curl_config;
  const std::string expected = test::generated_bytes(test::Pattern::sparse, 0, size);

  std::vector<double> ours, theirs;
  bool all_exact = true;
  auto check = [&](const std::string& dir, double t) {
    for (const std::string& name : names) {
      std::ifstream in(dir + "/" + name, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      all_exact = all_exact && t > 0 && bytes == expected;
    }
  };
  alternate(
      pairs,
      [&] {
        const std::string out = folder + "/ours";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        std::string printed;  // the paths saved
        const double t = run_timed({cli, "get", "--id", std::to_string(disk_folder) + "/", "-o", out, "-j", "4"},
                                   &printed, true);
        ours.push_back(t > 0 ? t : 1e9);
        check(out + "/小文件", t);
      },
      [&] {
        const std::string out = folder + "/curl";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        const std::string cwd = std::filesystem::current_path();
        std::filesystem::current_path(out);
        const double t = run_timed({"curl", "-s", "-f", "--parallel", "--parallel-max", "4", "-K", folder + "/curl.cfg"},
                                   nullptr, true);
        std::filesystem::current_path(cwd);
        theirs.push_back(t > 0 ? t : 1e9);
        check(out, t);
      });
  const double our_rate = files / median(ours), their_rate = files / median(theirs);
  std::printf("\n%d files, %d alternating pairs: median / best\n", files, pairs);
  std::printf("  quarrow-cli get --id FOLDER/ -j 4: %.3f s / %.3f s  (%.0f files/s)\n", median(ours), best(ours),
              our_rate);
  std::printf("  curl --parallel --parallel-max 4:  %.3f s / %.3f s  (%.0f files/s)\n", median(theirs), best(theirs),
              their_rate);
  std::printf("  files per second, ours / curl: %.3f  (target >= 0.1: %s)\n", our_rate / their_rate,
              our_rate >= 0.1 * their_rate ? "met" : "MISSED");
  std::printf("  every file exact: %s\n", all_exact ? "yes" : "NO");

  // A tree of folders of 1,000 files each, walked into an engine that keeps every task.
  const int64_t tree = server.create_folder("bench", "大树").id;
  for (int made = 0, k = 0; made < tree_files; made += 1000, ++k)
    server.create_files("bench", "t" + std::to_string(k) + "-{n}.bin", 1000,
                        server.create_folder("bench", "层" + std::to_string(k), tree).id, 1);
  download::EngineOptions options;
  options.start_when_added = false;
  download::DownloadEngine engine([](download::TaskContext&) { return download::TryOutcome{}; }, options);
  const long before = status_kib("VmRSS:");
  const auto start = Clock::now();
  const download::FolderWalkResult walked = download::walk_disk_folder(
      Text::number(tree), "大树"_t, util::from_local_path(folder + "/tree/"),
      {[&](download::Task task) { engine.add(std::move(task)); }, {}}, false);
  const double walk_s = seconds_since(start);
  const long peak = status_kib("VmHWM:");
  std::printf("\na tree of %d files in %d folders, walked into the engine in %.1f s (%.0f files/s)\n", walked.files,
              walked.folders, walk_s, walked.files / walk_s);
  std::printf("  memory: %ld KiB before, peak %ld KiB (%.0f bytes per task held)\n", before, peak,
              1024.0 * static_cast<double>(peak - before) / std::max(walked.files, 1));
  engine.shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
