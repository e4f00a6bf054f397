/*
 * Turns SIGTERM and SIGINT into a call on the event loop's thread. The constructor makes one
 * socket pair for the process, watches its read end, and points both signals at a handler that
 * writes a byte. The destructor puts the default handlers back.
 */
#include "gui/app/exit_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace quarrow::gui {
namespace {

int g_pipe[2] = {-1, -1};

// Only a one-byte write happens inside the handler; the callback itself runs later, when the
// notifier sees the byte.
void on_signal(int) {
  char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
}

}  // namespace

ExitSignals::ExitSignals(std::function<void()> on_signal_received, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal_received)) {
  // The pair is made only while the read end is unset, so later instances share the first one's
  // sockets.
  if (g_pipe[0] < 0) ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe);
  notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char byte;
    // Reading the byte drains it, so one signal gives one callback.
    [[maybe_unused]] ssize_t n = ::read(g_pipe[0], &byte, 1);
    on_signal_();
  });
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
}

ExitSignals::~ExitSignals() {
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace quarrow::gui
