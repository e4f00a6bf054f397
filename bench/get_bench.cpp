// quarrow-cli get against curl, end to end, on one generated file served by a
// local quarrow-server: `quarrow-cli get SHARE_LINK -o DIR` (the share pages
// resolved, then the file) against `curl -o FILE DIRECT_URL`, each a process
// from start to exit.
//
//   get_bench [SIZE_MIB] [PAIRS] [CONNECTIONS]   (default 1024 MiB, 9 pairs, 1 connection)
//
// Target: quarrow-cli get at least 1.3 times as fast as `curl -o` (medians).
// Figures only; nothing here fails.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/download/direct_link.h"
#include "core/net/endpoints.h"
#include "server_fixture.h"
#include "text_testing.h"

using namespace quarrow;
using namespace quarrow::bench;
using quarrow::testing::as_text;

namespace {

constexpr double kSpeedTarget = 1.3;

}  // namespace

int main(int argc, char** argv) {
  const std::string cli = QUARROW_CLI_BINARY;
  const uint64_t size = static_cast<uint64_t>(argc > 1 ? std::atoll(argv[1]) : 1024) << 20;
  const int pairs = std::max(argc > 2 ? std::atoi(argv[2]) : 9, 1);
  const std::string connections = argc > 3 ? argv[3] : "1";
  char folder_template[] = "/tmp/quarrow-bench-XXXXXX";
  const std::string folder = ::mkdtemp(folder_template);
  const std::string ours_dir = folder + "/ours", theirs = folder + "/curl.bin";
  ::mkdir(ours_dir.c_str(), 0755);
  const std::string ours = ours_dir + "/bench.bin", ours_record = ours_dir + "/.bench.bin.quarrow";
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("target: quarrow-cli get >= %.1fx the speed of curl -o on %.0f MiB, end to end (medians)\n",
              kSpeedTarget, mib);

  test::Emulator server;
  server.create_account("bench", "secret123");
  std::printf("generating %.0f MiB on the server...\n", mib);
  test::FileInfo file = server.create_generated_file("bench", "bench.bin", size);
  const std::string link = server.share_url() + "/" + file.key;
  net::set_endpoints(as_text(server.disk_url()), as_text(server.share_url()));
  Text name, size_text, error;
  const std::string url = download::resolve_direct_link(as_text(link), "", name, size_text, error).to_utf8();
  if (url.empty()) {
    std::fprintf(stderr, "no direct URL\n");
    return 1;
  }
  // The program's configuration and run directory stay inside the bench's folder.
  ::setenv("QUARROW_DISK_HOST", server.disk_url().c_str(), 1);
  ::setenv("QUARROW_SHARE_HOST", server.share_url().c_str(), 1);
  ::setenv("QUARROW_RUN_DIR", folder.c_str(), 1);
  const std::vector<std::string> curl = {"curl", "-s", "--noproxy", "*", "-o", theirs, url};
  const std::vector<std::string> get = {cli, "get", link, "-o", ours_dir, "-c", connections};

  std::vector<double> curl_s, ours_s;
  bool all_ok = true;
  auto time_curl = [&](bool counted) {
    ::unlink(theirs.c_str());
    ::sync();
    const double t = run_timed(curl);
    all_ok = all_ok && t > 0;
    if (counted) curl_s.push_back(t > 0 ? t : 1e9);
  };
  auto time_ours = [&](bool counted) {
    // A fresh download each time: no partial file to resume, no name taken.
    ::unlink(ours.c_str());
    ::unlink(ours_record.c_str());
    ::sync();
    std::string out;
    const double t = run_timed(get, &out, true);
    all_ok = all_ok && t > 0 && out == ours + "\n";
    if (counted) ours_s.push_back(t > 0 ? t : 1e9);
  };
  time_curl(false);  // the server's page cache and both programs' pages; counted nowhere
  time_ours(false);
  alternate(pairs, [&] { time_ours(true); }, [&] { time_curl(true); });

  const double ratio = median(curl_s) / median(ours_s);
  std::printf("\n%.0f MiB, %d alternating pairs (ours, curl, curl, ours, ...; process start to exit): median / best\n",
              mib, pairs);
  std::printf("  curl -o URL:                       %.3f s / %.3f s  %.0f / %.0f MiB/s\n", median(curl_s),
              best(curl_s), mib / median(curl_s), mib / best(curl_s));
  std::printf("  quarrow-cli get LINK -c %s:         %.3f s / %.3f s  %.0f / %.0f MiB/s\n", connections.c_str(),
              median(ours_s), best(ours_s), mib / median(ours_s), mib / best(ours_s));
  std::printf("  speed ratio ours/curl: median %.3f, best %.3f  (target >= %.1f: %s)\n", ratio,
              best(curl_s) / best(ours_s), kSpeedTarget, ratio >= kSpeedTarget ? "met" : "MISSED");
  const std::string sha_ours = sha256_of_file(ours), sha_curl = sha256_of_file(theirs);
  std::printf("  every run ok: %s; same bytes as curl: %s (sha256 %s)\n", all_ok ? "yes" : "NO",
              sha_ours == sha_curl ? "yes" : "NO", sha_ours.c_str());

  // The files, and what the program keeps in its run directory.
  std::filesystem::remove_all(folder);
  return 0;
}
