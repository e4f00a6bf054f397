// A helper program a test starts and ends itself (a bus, a stand-in service,
// a display server): its output read line by line with a deadline, and ended
// by its own pid, never left behind.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace quarrow::testing {

class ChildProcess {
 public:
  // Starts `argv` (argv[0] searched in PATH) with extra environment and
  // `input` on its stdin; its stdout is read by read_line, its stderr kept.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
               const std::string& input = {});
  // SIGTERM, then SIGKILL when it has not ended within two seconds.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The next line of its stdout, or false when none came before the deadline
  // (or it ended).
  bool read_line(std::string& line, int timeout_ms);
  // What it wrote on stderr since the last call.
  std::string errors();
  // Whether it still runs; `status` receives its wait status once it ended.
  bool running(int* status = nullptr);
  void stop();

 private:
  void drain_errors();

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_buffer_;
  std::string err_buffer_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace quarrow::testing
