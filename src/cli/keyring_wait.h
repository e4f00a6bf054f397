// A wait on the keyring at the terminal (a locked keyring's prompt is up on
// the desktop): said on stderr once it lasts, and Ctrl+C there either gives
// the keyring up for this run (the log-in then keeps its secrets in the
// configuration file) or stops the command. Ctrl+C at any other moment, or a
// second one, ends the program as it always did.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarrow::cli {

class KeyringWait {
 public:
  enum class OnCtrlC { fall_back, stop };
  explicit KeyringWait(OnCtrlC mode);
  ~KeyringWait();
  KeyringWait(const KeyringWait&) = delete;
  KeyringWait& operator=(const KeyringWait&) = delete;

  // Ctrl+C came while the keyring was waited on.
  bool interrupted() const { return interrupted_; }

 private:
  void watch();

  OnCtrlC mode_;
  std::atomic<bool> interrupted_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace quarrow::cli
