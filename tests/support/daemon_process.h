// quarrow-cli daemon run by a test as a process of its own: its output kept
// in files, its page address read off its first line, ended by SIGTERM.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace quarrow::testing {

class DaemonProcess {
 public:
  DaemonProcess(const std::string& cli_binary, const std::map<std::string, std::string>& env,
                const std::vector<std::string>& args = {"--listen", "127.0.0.1:0"});
  // Killed when still running.
  ~DaemonProcess();
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  // True once it printed its page's address; false when it ended first or 60 s passed.
  bool wait_for_url();
  const std::string& url() const { return url_; }  // http://127.0.0.1:PORT/#TOKEN
  std::string base_url() const;                     // http://127.0.0.1:PORT/
  std::string token() const;
  int port() const;

  // SIGTERM, then its exit status once it ended (-1 when it had to be killed).
  int stop();
  // Its exit status once it ended by itself (-1 when 60 s passed).
  int wait_exit();
  bool running();
  std::string out() const;
  std::string err() const;
  pid_t pid() const { return pid_; }

 private:
  TempDir io_;
  pid_t pid_ = -1;
  int status_ = -2;  // -2 while running
  std::string url_;
};

}  // namespace quarrow::testing
