// One connection against four, where the server holds every connection to a
// rate of its own (the emulator's `rate` fault, as many hosts limit each
// connection): ranged_download, as the runner fetches with one connection,
// against segmented_download with four, on one generated file.
//
//   segmented_bench [SIZE_MIB] [RATE_KIB_PER_S] [PAIRS]   (default 32 MiB, 4096 KiB/s, 5 pairs)
//
// Target: four connections at least 3.5 times as fast as one (medians), and
// every result byte for byte the server's file. Figures only; nothing here fails.
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/download/direct_link.h"
#include "core/download/ranged_download.h"
#include "core/download/segmented_download.h"
#include "core/net/endpoints.h"
#include "server_fixture.h"
#include "text_testing.h"

using namespace quarrow;
using namespace quarrow::bench;
using quarrow::testing::as_text;

namespace {

// The printed ratio is the one-connection median over the four-connection median, and the target
// counts as met when that ratio is at least this value.
constexpr double kSpeedTarget = 3.5;
constexpr int kConnections = 4;

// Builds the expected SHA-256 as lowercase hex from the generated dense pattern, 8 MiB at a time
// so the whole file is never held in memory. Each piece starts at `at`, so the pattern carries on
// where the previous piece ended.
std::string sha256_generated(uint64_t size) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  // The last piece is cut to size - at. For example, 20 MiB gives pieces of 8, 8 and 4 MiB. Size 0
  // skips the loop and hashes empty input.
  for (uint64_t at = 0; at < size; at += 8 << 20) {
    const std::string bytes =
        test::generated_bytes(test::Pattern::dense, at, static_cast<size_t>(std::min<uint64_t>(8 << 20, size - at)));
    EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  std::string hex;
  // Each byte becomes two digits, high nibble first, so 0xa5 gives "a5".
  for (unsigned int i = 0; i < length; ++i) {
    static const char kHex[] = "0123456789abcdef";
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  // Size is read in MiB and rate in KiB/s, then shifted to bytes. The defaults give 32 << 20 =
  // 33,554,432 bytes and 4096 << 10 = 4,194,304 bytes/s per connection, so one connection needs
  // about 8 s.
  const uint64_t size = static_cast<uint64_t>(argc > 1 ? std::atoll(argv[1]) : 32) << 20;
  const uint64_t rate = static_cast<uint64_t>(argc > 2 ? std::atoll(argv[2]) : 4096) << 10;
  // At least one pair, so median and best always have samples.
  const int pairs = std::max(argc > 3 ? std::atoi(argv[3]) : 5, 1);
  char folder_template[] = "/tmp/quarrow-bench-XXXXXX";
  // mkdtemp fills in the XXXXXX of the buffer itself, and the folder name is taken from it.
  const std::string folder = ::mkdtemp(folder_template);
  const std::string one_path = folder + "/one.bin", four_path = folder + "/four.bin";
  const double mib = static_cast<double>(size) / (1 << 20);
  std::printf("target: %d connections >= %.1fx the speed of one on %.0f MiB at %.0f KiB/s per connection (medians), "
              "sha256 exact\n",
              kConnections, kSpeedTarget, mib, static_cast<double>(rate) / 1024);

  test::Emulator server;
  server.create_account("bench", "secret123");
  test::FileInfo file = server.create_generated_file("bench", "bench.bin", size);
  net::set_endpoints(as_text(server.disk_url()), as_text(server.share_url()));
  Text name, size_text, error;
  // The direct URL is resolved once, before the rate fault exists, and every timed run fetches
  // that same URL.
  const Text url = download::resolve_direct_link(as_text(server.share_url() + "/" + file.key), "", name, size_text, error);
  if (url.empty()) {
    std::fprintf(stderr, "no direct URL\n");
    return 1;
  }
  // Hashed before any timing starts, so the hashing is in no run's time.
  const std::string expected = sha256_generated(size);
  server.add_fault({"rate", std::to_string(rate), "share", "/dl/"});

  // Stays 1 throughout, and every transfer gets a pointer to it.
  std::atomic<int> busy{1};
  std::vector<double> one_s, four_s;
  bool all_exact = true;
  uint64_t most_sent = 0;
  auto fetch = [&](const std::string& path, int connections, std::vector<double>& times) {
    ::unlink(path.c_str());
    // Stats cover one run each. most_sent keeps the largest byte count and is printed beside the
    // file size, so any bytes sent beyond the file show.
    server.reset_stats();
    download::TransferOptions options;
    options.busy = &busy;
    options.connections = connections;
    const auto start = Clock::now();
    // A single connection goes through ranged_download; more than one goes through
    // segmented_download.
    const Text result = connections == 1
                            ? download::ranged_download(url, as_text(path), nullptr, 0, false, options)
                            : download::segmented_download(url, as_text(path), nullptr, options);
    const double t = seconds_since(start);
    // A failed run is kept as 1e9 s rather than dropped, so it pulls the median far from the
    // target.
    times.push_back(result == "ok" ? t : 1e9);
    most_sent = std::max(most_sent, server.stats().file_bytes_sent);
    // The hash is computed only when the result is "ok".
    all_exact = all_exact && result == "ok" && sha256_of_file(path) == expected;
  };
  alternate(pairs, [&] { fetch(four_path, kConnections, four_s); }, [&] { fetch(one_path, 1, one_s); });

  // A ratio above 1 means four connections were faster. For example, medians of 8 s for one and
  // 2.2 s for four give 3.64, which is met.
  const double ratio = median(one_s) / median(four_s);
  std::printf("\n%.0f MiB, %d alternating pairs (four, one, one, four, ...): median / best\n", mib, pairs);
  std::printf("  1 connection:  %.3f s / %.3f s  %.2f MiB/s\n", median(one_s), best(one_s), mib / median(one_s));
  std::printf("  %d connections: %.3f s / %.3f s  %.2f MiB/s\n", kConnections, median(four_s), best(four_s),
              mib / median(four_s));
  std::printf("  speed ratio four/one: median %.3f, best %.3f  (target >= %.1f: %s)\n", ratio,
              best(one_s) / best(four_s), kSpeedTarget, ratio >= kSpeedTarget ? "met" : "MISSED");
  std::printf("  every result the server's file (sha256 %s): %s; most bytes the server sent for one run: %llu (file "
              "%llu)\n",
              expected.c_str(), all_exact ? "yes" : "NO", static_cast<unsigned long long>(most_sent),
              static_cast<unsigned long long>(size));

  ::unlink(one_path.c_str());
  ::unlink(four_path.c_str());
  ::rmdir(folder.c_str());
  // Returns 0 even when hashes differ or the target is missed; only the printed lines show the
  // outcome.
  return 0;
}
