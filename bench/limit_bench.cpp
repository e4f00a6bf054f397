// Speed limits that hold: `quarrow-cli get -c N --limit-rate R` of one file
// from quarrow-server, for limits of 1, 2 and 8 MiB/s over 1, 4 and 16
// connections, and `curl --limit-rate R` of the same file beside it.
//
//   limit_bench [SECONDS]      (default 6: each file holds that many seconds at its limit)
//
// The rate is counted on the client's side: the bytes in the file as it grows
// (its allocated blocks, on a tmpfs), sampled every 20 ms. Targets: after the
// first second of each transfer, the rate delivered within ±5 % of the limit,
// and no connection under half its fair share. A connection's share is its own
// rate while it ran against the mean of all connections': the slope of the
// server's bytes for it, read every 100 ms, from 0.4 s after its first byte
// (its socket buffers fill at once) to its last, with send buffers small
// enough that the count follows its reader. With eight at once out of
// sixteen, those opened late have carried fewer bytes at any moment but
// should run as fast while they run. Connections that ran less than 0.8 s
// after that are left out (too short to tell). Beside the rate after the
// first second, the whole transfer's (curl lets a burst through at the start).
// Sixteen connections are four files of four at once; at most eight go to one
// host, so eight run and the others wait their turn. Figures only; nothing
// here fails.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/download/direct_link.h"
#include "core/net/endpoints.h"
#include "server_fixture.h"

using namespace quarrow;
using namespace quarrow::bench;

namespace {

constexpr double kRateTolerance = 0.05, kFairShare = 0.5;
// A connection's share is taken from this long after its first byte, over at
// least this long a run.
constexpr double kSettle = 0.4, kLongEnough = 0.8;

struct Sample {
  double t;
  int64_t bytes;
};

struct Result {
  double rate = 0;          // bytes a second after the first second
  double whole_rate = 0;    // bytes a second over the whole transfer, from its start
  double lowest_share = 0;  // the least-served connection's rate while open against the mean
  int connections = 0;      // connections long enough to count in the share
  bool ok = false;
};

int64_t bytes_in(const std::vector<std::string>& paths) {
  int64_t total = 0;
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) total += std::min<int64_t>(st.st_size, static_cast<int64_t>(st.st_blocks) * 512);
  }
  return total;
}

// The server's bytes of one connection as they grew: (time, bytes) at each read.
using Growth = std::vector<Sample>;

// Bytes a second along the samples, by least squares: steadier than the ends alone.
double slope(std::vector<Sample>::const_iterator from, std::vector<Sample>::const_iterator to) {
  double n = 0, st = 0, sb = 0, stt = 0, stb = 0;
  for (auto it = from; it <= to; ++it) {
    const double b = static_cast<double>(it->bytes);
    n += 1;
    st += it->t;
    sb += b;
    stt += it->t * it->t;
    stb += it->t * b;
  }
  const double d = n * stt - st * st;
  return d > 0 ? (n * stb - st * sb) / d : 0;
}

// Each long-enough connection's rate while it ran, against the mean of them;
// the lowest. A connection's first moments are left out: its socket buffers
// fill at once, ahead of any limit.
double lowest_share(const std::map<uint64_t, Growth>& connections, int& counted) {
  std::vector<double> rates;
  for (const auto& [id, growth] : connections) {
    const auto first = std::find_if(growth.begin(), growth.end(), [](const Sample& s) { return s.bytes > 0; });
    if (first == growth.end()) continue;  // the share pages' connections carry no file bytes
    const auto from = std::find_if(first, growth.end(), [&](const Sample& s) { return s.t >= first->t + kSettle; });
    if (from == growth.end()) continue;
    // The last read at which it had grown: after it the connection was done.
    auto to = growth.end() - 1;
    while (to != from && (to - 1)->bytes == to->bytes) --to;
    if (to->t - from->t < kLongEnough) continue;
    rates.push_back(slope(from, to));
  }
  counted = static_cast<int>(rates.size());
  if (rates.empty()) return 0;
  double mean = 0;
  for (double r : rates) mean += r;
  mean /= static_cast<double>(rates.size());
  return *std::min_element(rates.begin(), rates.end()) / mean;
}

// Runs `args` while sampling `path`, and the server's bytes per connection.
Result measure(std::vector<std::string> args, const std::vector<std::string>& path, int64_t size, double expected_s,
               test::Emulator& server) {
  server.settled_stats();
  server.reset_stats();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const auto start = Clock::now();
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Result r;
  if (rc != 0) return r;
  std::vector<Sample> samples;
  std::map<uint64_t, Growth> connections;
  double last_read = -1;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    const double t = seconds_since(start);
    samples.push_back({t, bytes_in(path)});
    if (t - last_read >= 0.1) {
      last_read = t;
      for (const auto& [id, bytes] : server.stats().connection_bytes)
        connections[id].push_back({seconds_since(start), static_cast<int64_t>(bytes)});
    }
    if (t > expected_s * 3 + 30) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  samples.push_back({seconds_since(start), bytes_in(path)});
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || samples.back().bytes < size) {
    std::printf("  %s ended with status %d, %lld of %lld bytes\n", args[0].c_str(),
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<long long>(samples.back().bytes),
                static_cast<long long>(size));
    return r;
  }
  // From the first byte on: the first second left out, to the sample that saw the file whole.
  const auto first = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.bytes > 0; });
  const auto whole = std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.bytes >= size; });
  if (first == samples.end() || whole == samples.end()) return r;
  r.whole_rate = static_cast<double>(whole->bytes) / whole->t;
  const auto after = std::find_if(first, whole, [&](const Sample& s) { return s.t >= first->t + 1.0; });
  if (after == whole) {  // all of it within the first second
    r.ok = true;
    r.rate = 0;
    return r;
  }
  r.rate = static_cast<double>(whole->bytes - after->bytes) / (whole->t - after->t);
  r.lowest_share = lowest_share(connections, r.connections);
  r.ok = true;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = std::max(argc > 1 ? std::atof(argv[1]) : 6.0, 3.0);
  const std::string cli = QUARROW_CLI_BINARY;
  const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  const std::string folder = base + "/quarrow-limit-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  std::printf("targets: the rate after the first second within %.0f %% of the limit; no connection under %.0f %% of "
              "its fair share\n",
              kRateTolerance * 100, kFairShare * 100);

  test::Emulator server;
  server.create_account("bench", "secret123");
  // Small send buffers: each connection's count then follows what its reader took.
  server.admin("POST", "/config", "send_buffer=16384");
  ::setenv("QUARROW_DISK_HOST", server.disk_url().c_str(), 1);
  ::setenv("QUARROW_SHARE_HOST", server.share_url().c_str(), 1);
  ::setenv("QUARROW_RUN_DIR", folder.c_str(), 1);

  net::set_endpoints(Text::from_utf8(server.disk_url()), Text::from_utf8(server.share_url()));
  std::printf("\n%6s %14s %12s %9s %16s %12s %8s\n", "MiB/s", "connections", "rate MiB/s", "off %", "least share (of)",
              "whole MiB/s", "");
  bool all_met = true;
  struct Shape {
    int files, connections;  // files at once, connections each
  };
  for (int mib : {1, 2, 8}) {
    const int64_t limit = int64_t{mib} << 20;
    const int64_t size = static_cast<int64_t>(seconds * static_cast<double>(limit));
    std::vector<std::string> links, names;
    for (int i = 0; i < 5; ++i) {  // one whole, and four quarters to fetch at once
      const std::string name = "limited-" + std::to_string(mib) + "-" + std::to_string(i) + ".bin";
      const test::FileInfo f = server.create_generated_file("bench", name, static_cast<uint64_t>(size / (i == 0 ? 1 : 4)));
      links.push_back(server.share_url() + "/" + f.key);
      names.push_back(name);
    }
    // 16 connections: four files at once, four connections each (a file takes at most 8).
    for (const Shape shape : {Shape{1, 1}, Shape{1, 4}, Shape{4, 4}}) {
      const std::string out = folder + "/out";
      std::filesystem::remove_all(out);
      std::filesystem::create_directories(out);
      std::vector<std::string> args = {cli, "get"}, paths;
      int64_t total = 0;
      for (int i = shape.files == 1 ? 0 : 1; i < (shape.files == 1 ? 1 : 5); ++i) {
        args.push_back(links[i]);
        paths.push_back(out + "/" + names[i]);
        total += size / (i == 0 ? 1 : 4);
      }
      for (const std::string& a : {std::string("-o"), out, std::string("-c"), std::to_string(shape.connections),
                                   std::string("-j"), std::to_string(shape.files), std::string("--limit-rate"),
                                   std::to_string(mib) + "M"})
        args.push_back(a);
      const Result r = measure(args, paths, total, seconds, server);
      const double off = r.ok ? (r.rate / static_cast<double>(limit) - 1) * 100 : 0;
      const bool met = r.ok && std::abs(off) <= kRateTolerance * 100 && r.lowest_share >= kFairShare;
      all_met = all_met && met;
      const std::string shown = std::to_string(shape.files * shape.connections) +
                                (shape.files > 1 ? " (" + std::to_string(shape.files) + "x" + std::to_string(shape.connections) + ")" : "");
      const std::string share = r.connections > 0
                                    ? std::to_string(r.lowest_share).substr(0, 4) + " (" + std::to_string(r.connections) + ")"
                                    : "-";
      std::printf("%6d %14s %12.3f %+9.1f %16s %12.3f %8s\n", mib, shown.c_str(), r.rate / static_cast<double>(1 << 20),
                  off, share.c_str(), r.whole_rate / static_cast<double>(1 << 20),
                  r.ok ? (met ? "met" : "MISSED") : "FAILED");
    }
    // curl on the first file's direct URL, one connection.
    Text found_name, found_size, error;
    const Text direct = download::resolve_direct_link(Text::from_utf8(links[0]), {}, found_name, found_size, error);
    const std::string out = folder + "/curl.bin";
    std::filesystem::remove(out);
    if (direct.empty()) std::printf("  no direct URL for curl: %s\n", error.to_utf8().c_str());
    const Result c = measure({"curl", "-s", "-o", out, "--limit-rate", std::to_string(mib) + "M", direct.to_utf8()},
                             {out}, size, seconds, server);
    std::printf("%6d %14s %12.3f %+9.1f %16s %12.3f %8s\n", mib, "curl", c.rate / static_cast<double>(1 << 20),
                c.ok && c.rate > 0 ? (c.rate / static_cast<double>(limit) - 1) * 100 : 0.0, "",
                c.whole_rate / static_cast<double>(1 << 20), c.ok ? "" : "FAILED");
  }
  std::printf("\nall targets: %s\n", all_met ? "met" : "MISSED");
  std::filesystem::remove_all(folder);
  return 0;
}
