/*
 * Runs a helper program through fork and exec with its stdin, stdout and stderr on pipes, and
 * keeps its pid so the object can end it. The constructor writes all of the input and closes
 * stdin. It keeps the stdout read end for read_line, which buffers bytes and returns whole lines.
 * It keeps the stderr read end non-blocking, so drain_errors can empty it without waiting. running
 * reaps the child at most once and caches its wait status, and stop, which the destructor also
 * calls, uses it to go from SIGTERM to SIGKILL before closing both descriptors.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "exec_environment.h"

namespace quarrow::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& input) {
  int in[2], out[2], err[2];
  // With no argv or no pipe, pid_ stays -1, so started() is false and stop has nothing to end.
  if (argv.empty() || ::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    return;
  }
  ExecEnvironment environment(env);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = ::fork();
  // In the child, dup2 puts the pipe ends on 0, 1 and 2 without close-on-exec, while every
  // original descriptor is O_CLOEXEC and goes away at exec; 127 is the exit status when exec
  // fails.
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execvpe(args[0], args.data(), environment.envp());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Input is written once, then the write end is closed so the child sees end-of-file on stdin.
  if (!input.empty() && pid_ > 0) [[maybe_unused]] ssize_t n = ::write(in[1], input.data(), input.size());
  ::close(in[1]);
  out_ = out[0];
  err_ = err[0];
  ::fcntl(err_, F_SETFL, O_NONBLOCK);
  // A failed fork leaves pid_ negative; stop then only closes the read ends.
  if (pid_ < 0) stop();
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::read_line(std::string& line, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const size_t nl = out_buffer_.find('\n');
    if (nl != std::string::npos) {
      line = out_buffer_.substr(0, nl);
      out_buffer_.erase(0, nl + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd fd{out_, POLLIN, 0};
    // Each poll waits at most 200 ms, so the deadline is checked often: 1000 ms allows about five
    // polls, and a poll timeout loops back instead of returning.
    if (::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 200))) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    // At end-of-file or on error the pipe is closed; a trailing fragment with no newline stays in
    // out_buffer_.
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      return false;
    }
    out_buffer_.append(buffer, static_cast<size_t>(n));
  }
}

void ChildProcess::drain_errors() {
  if (err_ < 0) return;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(err_, buffer, sizeof buffer)) > 0) err_buffer_.append(buffer, static_cast<size_t>(n));
}

std::string ChildProcess::errors() {
  drain_errors();
  return std::exchange(err_buffer_, std::string());
}

bool ChildProcess::running(int* status) {
  if (pid_ <= 0) return false;
  if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  if (reaped_ && status) *status = status_;
  return !reaped_;
}

void ChildProcess::stop() {
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
  }
  drain_errors();
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
  out_ = err_ = -1;
}

}  // namespace quarrow::testing
