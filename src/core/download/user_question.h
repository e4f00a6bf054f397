// A question a worker puts to the user and waits on without holding up anyone
// else: the UI answers it when the user closes its message, and a stop or a
// shutdown cancels it, so the wait always ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/text/text.h"

namespace quarrow::download {

class UserQuestion {
 public:
  explicit UserQuestion(Text message) : message_(std::move(message)) {}

  const Text& message() const { return message_; }
  // The user has closed the message.
  void answer() { settle(State::answered); }
  // Nobody will answer: the run stops or the program goes.
  void cancel() { settle(State::cancelled); }

  // True once answered; false when cancelled, or as soon as `stop` is seen set
  // (it is read at least every 100 ms, so a stop from a signal handler ends the
  // wait too).
  bool wait(const std::atomic<bool>& stop);

 private:
  enum class State { pending, answered, cancelled };
  void settle(State state);

  const Text message_;
  std::mutex mutex_;
  std::condition_variable settled_;
  State state_ = State::pending;
};

}  // namespace quarrow::download
