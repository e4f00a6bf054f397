// The download engine against curl, on one generated file served by a local
// quarrow-server: throughput of ranged_download and of `curl -o`, peak memory
// of the downloading process above its idle size (for two transfer sizes), how
// far a stop request runs on, and how many bytes a resume fetches; then the
// same file over 4 connections with the partial-file record kept as a run
// keeps it (each claim of the record made durable first), against `curl -o`.
//
//   download_bench [SIZE_MIB] [PAIRS]      (default 1024 MiB, 9 pairs)
//
// Targets: ranged_download at least 1.3 times as fast as `curl -o` (medians),
// at most 32 MiB of peak memory above idle. Figures only; nothing here fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/download/direct_link.h"
#include "core/download/partial_file.h"
#include "core/download/ranged_download.h"
#include "core/download/segmented_download.h"
#include "core/net/endpoints.h"
#include "server_fixture.h"
#include "text_testing.h"

using namespace quarrow;
using namespace quarrow::bench;
using quarrow::testing::as_text;

namespace {

constexpr double kSpeedTarget = 1.3;
constexpr double kMemoryTargetMib = 32;

// Child mode: one ranged_download in a fresh process, reporting its memory.
// Idle is measured with the libraries loaded and curl initialised, without a
// request: nothing but the transfer is in the process's time.
int child(const char* url, const char* path, long long offset) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  curl_easy_cleanup(curl_easy_init());
  long idle = status_kib("VmRSS:");
  std::atomic<int> busy{1};
  download::TransferOptions options;
  options.busy = &busy;
  auto start = Clock::now();
  Text result = download::ranged_download(as_text(url), as_text(path), nullptr, offset, offset > 0, options);
  double wall = seconds_since(start);
  std::printf("%s %ld %ld %.6f\n", result.c_str(), idle, status_kib("VmHWM:"), wall);
  return result == "ok" ? 0 : 1;
}

// Child mode: the file in pieces over several connections, with its record
// kept as the download runner keeps it.
int pieces_child(const char* url, const char* path, int connections) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::atomic<int> busy{1};
  const Text target = as_text(path), key = as_text(url);
  download::TransferOptions options;
  options.busy = &busy;
  options.connections = connections;
  options.on_ranges = [&](const download::FileIdentity& answer, const std::vector<download::ByteRange>& done,
                          const std::vector<download::ByteRange>& durable) {
    return download::write_record(target, {key, answer.size, answer.etag, answer.last_modified, durable, done, {}});
  };
  Text result = download::segmented_download(key, target, nullptr, options);
  download::remove_record(target);
  std::printf("%s\n", result.c_str());
  return result == "ok" ? 0 : 1;
}

struct ChildFigures {
  bool ok = false;
  long idle_kib = 0, peak_kib = 0;
  double transfer_s = 0, wall_s = 0;
};

ChildFigures run_child(const std::string& self, const std::string& url, const std::string& path, long long offset) {
  std::string out;
  ChildFigures f;
  f.wall_s = run_timed({self, "--child", url, path, std::to_string(offset)}, &out);
  char result[64] = {};
  f.ok = f.wall_s > 0 && std::sscanf(out.c_str(), "%63s %ld %ld %lf", result, &f.idle_kib, &f.peak_kib, &f.transfer_s) == 4;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3], std::atoll(argv[4]));
  if (argc == 5 && std::strcmp(argv[1], "--pieces") == 0) return pieces_child(argv[2], argv[3], std::atoi(argv[4]));
  const uint64_t size = static_cast<uint64_t>(argc > 1 ? std::atoll(argv[1]) : 1024) << 20;
  const int pairs = std::max(argc > 2 ? std::atoi(argv[2]) : 9, 1);
  const std::string self = argv[0];
  char folder_template[] = "/tmp/quarrow-bench-XXXXXX";
  const std::string folder = ::mkdtemp(folder_template);
  const std::string ours = folder + "/ours.bin", theirs = folder + "/curl.bin";
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("targets: ranged_download >= %.1fx the speed of curl -o on %.0f MiB (medians); peak memory <= %.0f MiB "
              "above idle\n",
              kSpeedTarget, mib, kMemoryTargetMib);

  test::Emulator server;
  server.create_account("bench", "secret123");
  std::printf("generating %.0f MiB on the server...\n", mib);
  test::FileInfo file = server.create_generated_file("bench", "bench.bin", size);
  net::set_endpoints(as_text(server.disk_url()), as_text(server.share_url()));
  Text name, size_text, error;
  const std::string url =
      download::resolve_direct_link(as_text(server.share_url() + "/" + file.key), "", name, size_text, error).to_utf8();
  if (url.empty()) {
    std::fprintf(stderr, "no direct URL\n");
    return 1;
  }
  const std::vector<std::string> curl = {"curl", "-s", "--noproxy", "*", "-o", theirs, url};

  // Each run is a fresh process writing a fresh file, started with no dirty
  // pages of the run before still being written back. One run of each side
  // first, counted nowhere: the server's page cache, the programs' pages.
  std::vector<double> curl_s, ours_s, ours_transfer_s;
  ChildFigures big;
  long peak_above_kib = 0;
  auto time_curl = [&](bool counted) {
    ::unlink(theirs.c_str());
    ::sync();
    const double t = run_timed(curl);
    if (counted) curl_s.push_back(t > 0 ? t : 1e9);
  };
  auto time_ours = [&](bool counted) {
    ::unlink(ours.c_str());
    ::sync();
    big = run_child(self, url, ours, 0);
    if (!counted) return;
    ours_s.push_back(big.ok ? big.wall_s : 1e9);
    ours_transfer_s.push_back(big.transfer_s);
    peak_above_kib = std::max(peak_above_kib, big.peak_kib - big.idle_kib);
  };
  time_curl(false);
  time_ours(false);
  alternate(pairs, [&] { time_ours(true); }, [&] { time_curl(true); });

  const double ratio = median(curl_s) / median(ours_s);
  std::printf("\nthroughput, %.0f MiB, %d alternating pairs (ours, curl, curl, ours, ...; process start to exit): "
              "median / best\n",
              mib, pairs);
  std::printf("  curl -o:         %.3f s / %.3f s  %.0f / %.0f MiB/s\n", median(curl_s), best(curl_s),
              mib / median(curl_s), mib / best(curl_s));
  std::printf("  ranged_download: %.3f s / %.3f s  %.0f / %.0f MiB/s  (transfer alone, median %.3f s)\n",
              median(ours_s), best(ours_s), mib / median(ours_s), mib / best(ours_s), median(ours_transfer_s));
  std::printf("  speed ratio ours/curl: median %.3f, best %.3f  (target >= %.1f: %s)\n", ratio,
              best(curl_s) / best(ours_s), kSpeedTarget, ratio >= kSpeedTarget ? "met" : "MISSED");
  const std::string sha_ours = sha256_of_file(ours), sha_curl = sha256_of_file(theirs);
  std::printf("  same bytes as curl: %s (sha256 %s)\n", sha_ours == sha_curl ? "yes" : "NO", sha_ours.c_str());

  // In pieces: 4 connections writing one file, the record kept as they go.
  std::vector<double> pieces_s, pieces_curl_s;
  auto time_pieces = [&](bool counted) {
    ::unlink(ours.c_str());
    ::sync();
    std::string out;
    const double t = run_timed({self, "--pieces", url, ours, "4"}, &out);
    if (counted) pieces_s.push_back(t > 0 ? t : 1e9);
  };
  time_pieces(false);
  alternate(pairs, [&] { time_pieces(true); }, [&] {
    ::unlink(theirs.c_str());
    ::sync();
    const double t = run_timed(curl);
    pieces_curl_s.push_back(t > 0 ? t : 1e9);
  });
  const double pieces_ratio = median(pieces_curl_s) / median(pieces_s);
  std::printf("\nin pieces, 4 connections, the record kept, %.0f MiB, %d alternating pairs: median / best\n", mib, pairs);
  std::printf("  curl -o:            %.3f s / %.3f s\n", median(pieces_curl_s), best(pieces_curl_s));
  std::printf("  segmented_download: %.3f s / %.3f s  %.0f MiB/s\n", median(pieces_s), best(pieces_s),
              mib / median(pieces_s));
  std::printf("  speed ratio ours/curl: median %.3f, best %.3f\n", pieces_ratio,
              best(pieces_curl_s) / best(pieces_s));
  std::printf("  same bytes as curl: %s\n", sha256_of_file(ours) == sha_curl ? "yes" : "NO");

  // Memory: the whole file (the most any counted run took), and a quarter of it (a resume from 3/4).
  const long long quarter_offset = static_cast<long long>(size - size / 4);
  ::truncate(ours.c_str(), quarter_offset);
  ChildFigures small = run_child(self, url, ours, quarter_offset);
  std::printf("\npeak memory of the downloading process above idle (target <= %.0f MiB)\n", kMemoryTargetMib);
  std::printf("  %.0f MiB transfer: idle %ld KiB, at most %.1f MiB above idle over the counted runs: %s\n", mib,
              big.idle_kib, peak_above_kib / 1024.0, peak_above_kib / 1024.0 <= kMemoryTargetMib ? "met" : "MISSED");
  std::printf("  %.0f MiB transfer: idle %ld KiB, peak %ld KiB, above idle %.1f MiB\n", mib / 4, small.idle_kib,
              small.peak_kib, (small.peak_kib - small.idle_kib) / 1024.0);

  // Stop: the flag is cleared mid-transfer from another thread; how many bytes
  // reach the file after that.
  {
    ::unlink(ours.c_str());
    std::atomic<int> busy{1};
    std::atomic<int64_t> position{0};
    std::atomic<int64_t> at_stop{-1};
    Clock::time_point stop_time;
    download::TransferOptions options;
    options.busy = &busy;
    std::thread stopper([&] {
      while (position.load() < static_cast<int64_t>(size / 3)) std::this_thread::sleep_for(std::chrono::microseconds(200));
      stop_time = Clock::now();
      busy = 0;
      at_stop = position.load();
    });
    Text result = download::ranged_download(
        as_text(url), as_text(ours), [&](int64_t, int64_t p, int64_t, int64_t) { position = p; }, 0, false, options);
    const Clock::time_point returned = Clock::now();
    stopper.join();
    const double after_stop_ms = std::chrono::duration<double>(returned - stop_time).count() * 1000;
    struct stat st {};
    ::stat(ours.c_str(), &st);
    std::printf("\nstop request at %lld bytes: result %s, file %lld bytes, %lld bytes after the request "
                "(a chunk, one write of curl's, is at most %d), returned %.2f ms after it\n",
                static_cast<long long>(at_stop.load()), result.c_str(), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_size - at_stop.load()), CURL_MAX_WRITE_SIZE, after_stop_ms);
  }

  // Resume: a body cut after 40 %, then the rest; bytes counted at the server.
  {
    ::unlink(ours.c_str());
    const uint64_t cut = size / 5 * 2;
    server.add_fault({"cut", std::to_string(cut), "share", "/dl/", 1});
    std::atomic<int> busy{1};
    download::TransferOptions options;
    options.busy = &busy;
    Text first = download::ranged_download(as_text(url), as_text(ours), nullptr, 0, false, options);
    struct stat st {};
    ::stat(ours.c_str(), &st);
    server.reset_stats();
    Text second = download::ranged_download(as_text(url), as_text(ours), nullptr, st.st_size, true, options);
    const uint64_t sent = server.stats().file_bytes_sent;
    const uint64_t missing = size - static_cast<uint64_t>(st.st_size);
    std::printf("\nresume: first transfer %s after %lld bytes; second %s; server sent %llu bytes for %llu missing "
                "(ratio %.4f); file %s\n",
                first == "ok" ? "ok" : "failed", static_cast<long long>(st.st_size), second.c_str(),
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(missing),
                static_cast<double>(sent) / static_cast<double>(missing),
                sha256_of_file(ours) == sha_curl ? "identical to curl's" : "DIFFERENT");
  }

  ::unlink(ours.c_str());
  ::unlink(theirs.c_str());
  ::rmdir(folder.c_str());
  return 0;
}
