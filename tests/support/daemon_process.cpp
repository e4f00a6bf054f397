/*
 * Starts the CLI binary with "daemon" and the given arguments as a child whose stdout and stderr
 * go to files in a temporary directory and whose stdin is /dev/null. running reaps it without
 * blocking and caches the exit code in status_, which stays -2 until then, so later calls never
 * wait again. wait_for_url rereads the out file until the first line is complete, and base_url,
 * token and port parse that line. stop sends SIGTERM, waits through wait_exit and kills the
 * process when that times out.
 */
#include "daemon_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exec_environment.h"
#include "wait.h"

namespace quarrow::testing {

DaemonProcess::DaemonProcess(const std::string& cli_binary, const std::map<std::string, std::string>& env,
                             const std::vector<std::string>& args) {
  const std::string out = (io_ / "out").string(), err = (io_ / "err").string();
  std::vector<std::string> all = {cli_binary, "daemon"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // std::string::data() gives the non-const char* that execve takes, and `all` lives until the
  // exec.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  ExecEnvironment environment(env);
  pid_ = ::fork();
  if (pid_ == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::execve(cli_binary.c_str(), argv.data(), environment.envp());
    ::_exit(127);
  }
}

DaemonProcess::~DaemonProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool DaemonProcess::running() {
  if (status_ != -2 || pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // An exit by signal is stored as -1, the same value a timeout returns.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

std::string DaemonProcess::out() const { return read_file(io_ / "out"); }
std::string DaemonProcess::err() const { return read_file(io_ / "err"); }

bool DaemonProcess::wait_for_url() {
  // The wait also ends early when the daemon exits before printing a line.
  const bool printed = test::wait_until([&] { return out().find('\n') != std::string::npos || !running(); }, 60000);
  const std::string line = out();
  if (!printed || line.find('\n') == std::string::npos) return false;
  url_ = line.substr(0, line.find('\n'));
  return true;
}

std::string DaemonProcess::base_url() const { return url_.substr(0, url_.find('#')); }
std::string DaemonProcess::token() const { return url_.substr(url_.find('#') + 1); }

int DaemonProcess::port() const {
  const size_t colon = url_.rfind(':');
  return colon == std::string::npos ? 0 : std::stoi(url_.substr(colon + 1));
}

int DaemonProcess::wait_exit() {
  if (!test::wait_until([&] { return !running(); }, 60000)) return -1;
  return status_;
}

int DaemonProcess::stop() {
  if (running()) ::kill(pid_, SIGTERM);
  const int status = wait_exit();
  if (status == -1 && running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    status_ = -1;
  }
  return status;
}

}  // namespace quarrow::testing
