#include "session_keyring.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace quarrow::testing {
namespace {

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

SessionKeyring::SessionKeyring() {
  char pattern[] = "/tmp/quarrow-keyring-XXXXXX";
  if (!::mkdtemp(pattern)) {
    error_ = "no temporary folder";
    return;
  }
  home_ = pattern;
  std::filesystem::create_directories(home_ + "/run");
  ::chmod((home_ + "/run").c_str(), 0700);
  // The bus prints its address and pid, then runs on its own.
  const std::string started =
      run("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
  const size_t nl = started.find('\n');
  if (nl == std::string::npos) {
    error_ = "dbus-daemon did not start";
    return;
  }
  address_ = started.substr(0, nl);
  bus_pid_ = std::atoi(started.c_str() + nl + 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  // GNOME Keyring on that bus, its keyrings in the temporary home, unlocked
  // with a password given on stdin; it ends when the bus does.
  const std::string env = "HOME=" + shell_quoted(home_) + " XDG_DATA_HOME=" + shell_quoted(home_ + "/data") +
                          " XDG_RUNTIME_DIR=" + shell_quoted(home_ + "/run") + " DBUS_SESSION_BUS_ADDRESS=" + shell_quoted(address_);
  run("printf test | env " + env + " gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1");
  // Ready once a secret stored on the bus comes back.
  for (int i = 0; i < 200; ++i) {
    run("printf ready | env " + env + " secret-tool store --label=probe quarrow-probe 1 >/dev/null 2>&1");
    if (run("env " + env + " secret-tool lookup quarrow-probe 1 2>/dev/null") == "ready") return;
    ::usleep(25000);
  }
  error_ = "gnome-keyring-daemon did not answer on the bus";
}

SessionKeyring::~SessionKeyring() {
  if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::error_code ec;
  if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

std::string SessionKeyring::lookup(const std::string& run_dir, const std::string& account,
                                   const std::string& kind) const {
  return run("DBUS_SESSION_BUS_ADDRESS=" + shell_quoted(address_) + " secret-tool lookup xdg:schema io.github.quarrow.Quarrow run_dir " +
             shell_quoted(run_dir) + " account " + shell_quoted(account) + " kind " + shell_quoted(kind) + " 2>/dev/null");
}

int SessionKeyring::count(const std::string& run_dir) const {
  const std::string found = run("DBUS_SESSION_BUS_ADDRESS=" + shell_quoted(address_) +
                                " secret-tool search --all xdg:schema io.github.quarrow.Quarrow run_dir " + shell_quoted(run_dir) +
                                " 2>&1");
  int n = 0;
  for (size_t at = 0; (at = found.find("\nlabel = ", at)) != std::string::npos; ++at) ++n;
  if (found.rfind("label = ", 0) == 0) ++n;
  return n;
}

}  // namespace quarrow::testing
