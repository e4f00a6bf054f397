/*
 * Installs its own SIGINT handler for its lifetime and runs a watcher thread that checks the
 * keyring every 50 ms. The handler only raises a flag while a keyring call is in progress and no
 * Ctrl+C was seen yet; otherwise it restores the previous action and re-raises. The watcher prints
 * one notice once a wait lasts, and turns the flag into decline_for_this_run or give_up_waiting,
 * depending on the mode.
 */
#include "cli/keyring_wait.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <iostream>

#include "core/config/keyring.h"

namespace quarrow::cli {
namespace {

// Said once a call has waited this long: a keyring that answers does so at once.
constexpr int64_t kSayAfterMs = 1000;

// Written by the signal handler and read by the watcher thread, hence a volatile sig_atomic_t.
volatile std::sig_atomic_t g_ctrl_c = 0;
struct sigaction g_previous {};

void on_ctrl_c(int signal_number) {
  if (config::keyring::calls_in_progress() > 0 && !g_ctrl_c) {
    g_ctrl_c = 1;  // the watcher acts on it
    return;
  }
  ::sigaction(signal_number, &g_previous, nullptr);
  ::raise(signal_number);
}

}  // namespace

KeyringWait::KeyringWait(OnCtrlC mode) : mode_(mode) {
  g_ctrl_c = 0;
  struct sigaction action {};
  action.sa_handler = on_ctrl_c;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &g_previous);
  watcher_ = std::thread([this] { watch(); });
}

// ending_ is set under the mutex so the watcher cannot miss it between its check and its wait. The
// previous SIGINT action comes back only after the thread has joined.
KeyringWait::~KeyringWait() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  watcher_.join();
  ::sigaction(SIGINT, &g_previous, nullptr);
}

void KeyringWait::watch() {
  bool told = false;
  std::unique_lock lock(mutex_);
  while (!ending_) {
    // The timeout is what lets the watcher see g_ctrl_c, which the handler sets without notifying
    // the condition variable.
    wake_.wait_for(lock, std::chrono::milliseconds(50));
    if (!told && config::keyring::waiting_ms() >= kSayAfterMs) {
      told = true;
      std::cerr << "quarrow-cli: waiting for the keyring (Secret Service) to answer: unlock it in its prompt, or "
                << (mode_ == OnCtrlC::fall_back ? "press Ctrl+C to keep the log-in in the configuration file instead"
                                                : "press Ctrl+C to stop")
                << std::endl;
    }
    if (g_ctrl_c && !interrupted_) {
      interrupted_ = true;
      if (mode_ == OnCtrlC::fall_back) config::keyring::decline_for_this_run();
      else config::keyring::give_up_waiting();
    }
  }
}

}  // namespace quarrow::cli
