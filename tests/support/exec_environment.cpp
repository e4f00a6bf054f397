/*
 * Copies this process's environment, leaving out names that `changes` sets, then appends those
 * changes.
 */
#include "exec_environment.h"

#include <unistd.h>

namespace quarrow::testing {

ExecEnvironment::ExecEnvironment(const std::map<std::string, std::string>& changes) {
  for (char** e = environ; *e; ++e) {
    const std::string line = *e;
    if (!changes.count(line.substr(0, line.find('=')))) lines_.push_back(line);
  }
  for (const auto& [name, value] : changes) lines_.push_back(name + "=" + value);
  // Pointers are taken only after lines_ is full, because its growth would move short strings.
  for (std::string& line : lines_) pointers_.push_back(line.data());
  pointers_.push_back(nullptr);
}

}  // namespace quarrow::testing
