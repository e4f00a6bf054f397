/*
 * Blocks a worker until the question is answered or cancelled while it polls a stop flag; only the
 * first settle changes the state, and later ones are ignored.
 */
#include "core/download/user_question.h"

#include <chrono>

namespace quarrow::download {

bool UserQuestion::wait(const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  while (state_ == State::pending && !stop.load())
    settled_.wait_for(lock, std::chrono::milliseconds(100));
  return state_ == State::answered;
}

void UserQuestion::settle(State state) {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::pending) return;
    state_ = state;
  }
  settled_.notify_all();
}

}  // namespace quarrow::download
