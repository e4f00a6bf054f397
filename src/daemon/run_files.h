// What a program that keeps a run directory's queue leaves in it for others:
// the queue lock (held while it runs, dropped by the system when it ends,
// even after a crash) naming who holds it, and the address where it serves
// the API, so clients on this machine find it.
#pragma once

#include <string>

#include "core/text/text.h"

namespace quarrow::daemon {

// Writes the file by a rename of a new one beside it, with the given mode: a
// crash leaves the old file or the new one. False with why (UTF-8).
bool write_file_atomically(const Text& path, const std::string& bytes, unsigned mode, std::string* error);

enum class Keeper { daemon, desktop };

class QueueLock {
 public:
  explicit QueueLock(const Text& run_dir);
  // Releases it.
  ~QueueLock();
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;

  // Takes the lock for this process; false when another program holds it.
  bool take(Keeper keeper);
  bool held() const { return held_; }
  // Who holds it, in words for a refusal ("quarrow-cli daemon (pid 123)",
  // "the desktop program (pid 45)"); "another program" when it cannot tell.
  std::string holder() const;

  // Whether any program holds the lock of the run directory now.
  static bool taken(const Text& run_dir);

 private:
  Text path_;
  int fd_ = -1;
  bool held_ = false;
};

// The base URL where the keeper serves the API ("http://127.0.0.1:PORT/").
bool write_address(const Text& run_dir, const std::string& base_url, std::string* error);
// "" when none was written (nothing serves, or the desktop program with 远程控制 off).
std::string read_address(const Text& run_dir);
// Removed when it still names this base URL.
void remove_address(const Text& run_dir, const std::string& base_url);

}  // namespace quarrow::daemon
