// The environment of a child process, made before the fork: the child of a
// threaded test may only call what is safe after a fork until it execs (another
// thread may hold the allocator's lock at that moment), so it cannot setenv.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quarrow::testing {

class ExecEnvironment {
 public:
  // This process's environment with `changes` set over it.
  explicit ExecEnvironment(const std::map<std::string, std::string>& changes);
  ExecEnvironment(const ExecEnvironment&) = delete;
  ExecEnvironment& operator=(const ExecEnvironment&) = delete;

  char** envp() { return pointers_.data(); }

 private:
  std::vector<std::string> lines_;
  std::vector<char*> pointers_;
};

}  // namespace quarrow::testing
