// What the benchmarks share: timing, the process's own memory figures,
// running a reference tool, alternating runs, medians and file hashes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace quarrow::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A figure of /proc/self/status in KiB (VmRSS:, VmHWM:), -1 when missing.
inline long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Runs a program and waits; returns its wall time in seconds, or -1 when it
// could not start or did not exit with 0. `output` collects its stdout;
// `quiet` sends its stderr to /dev/null; `peak_kib` receives its peak
// resident memory (VmHWM) in KiB.
inline double run_timed(std::vector<std::string> args, std::string* output = nullptr, bool quiet = false,
                        long* peak_kib = nullptr) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (::pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  }
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    ::close(pipe_fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
  }
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  double wall = seconds_since(start);
  if (peak_kib) *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1;
}

// `pairs` pairs of runs of two sides, in the order ours, theirs, theirs,
// ours, ours, theirs, …: neither side always goes first.
inline void alternate(int pairs, const std::function<void()>& ours, const std::function<void()>& theirs) {
  for (int i = 0; i < pairs; ++i) {
    if (i % 2 == 0) {
      ours();
      theirs();
    } else {
      theirs();
      ours();
    }
  }
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// The file's sha256 through sha256sum, "?" when it cannot be read.
inline std::string sha256_of_file(const std::string& path) {
  std::string out;
  if (run_timed({"sha256sum", path}, &out) < 0) return "?";
  return out.substr(0, out.find(' '));
}

}  // namespace quarrow::bench
