#include "session_keyring.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "secret_service_stand_in.h"

namespace quarrow::testing {
namespace {

// A machine building beside the tests starts daemons slowly: the deadlines
// are for a slow start, not for one that never comes.
constexpr int kReadySeconds = 60;

struct Output {
  int status = -1;
  std::string text;  // stdout and stderr
};

// stdout, with stderr too unless `errors` is false.
Output run(const std::string& command, bool errors = true) {
  Output out;
  if (FILE* p = ::popen((command + (errors ? " 2>&1" : " 2>/dev/null")).c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.text.append(buffer, n);
    const int status = ::pclose(p);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return out;
}

std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s.empty() ? "(nothing)" : s;
}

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
  bus_ = start_session_bus(home_, address_, error_);
  if (!ok()) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  const std::string env = "HOME=" + shell_quoted(home_) + " XDG_DATA_HOME=" + shell_quoted(home_ + "/data") +
                          " XDG_RUNTIME_DIR=" + shell_quoted(home_ + "/run") + " DBUS_SESSION_BUS_ADDRESS=" + shell_quoted(address_);

  // GNOME Keyring on that bus, its keyrings in the temporary home, unlocked
  // with a password given on stdin. With --daemonize its first process ends
  // once the daemon has started (printing where it listens); the daemon ends
  // with the bus.
  const Output daemon =
      run("printf test | env " + env + " timeout " + std::to_string(kReadySeconds) +
          " gnome-keyring-daemon --unlock --components=secrets --daemonize");
  if (daemon.status != 0) {
    error_ = "gnome-keyring-daemon did not start (status " + std::to_string(daemon.status) + "): " + one_line(daemon.text);
    return;
  }
  // Then its name on the bus, which it takes once its secrets component runs.
  const Output named = run("env " + env + " gdbus wait --session --timeout " + std::to_string(kReadySeconds) +
                           " org.freedesktop.secrets");
  if (named.status != 0) {
    error_ = "gnome-keyring-daemon did not take org.freedesktop.secrets on the bus within " +
             std::to_string(kReadySeconds) + " s (it said: " + one_line(daemon.text) + "; gdbus: " + one_line(named.text) + ")";
    return;
  }
  // Ready once a secret stored on the bus comes back.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kReadySeconds);
  std::string last;
  do {
    const Output stored = run("printf ready | env " + env + " secret-tool store --label=probe quarrow-probe 1");
    const Output found = run("env " + env + " secret-tool lookup quarrow-probe 1", false);
    if (found.status == 0 && found.text == "ready") return;
    last = "store: " + one_line(stored.text) + "; lookup: " + one_line(found.text);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  error_ = "gnome-keyring-daemon owns its name but gave no stored secret back within " + std::to_string(kReadySeconds) +
           " s (last try: " + last + ")";
}

SessionKeyring::~SessionKeyring() {
  bus_.reset();  // the daemon ends with its bus
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  std::error_code ec;
  if (!home_.empty()) std::filesystem::remove_all(home_, ec);
}

std::string SessionKeyring::lookup(const std::string& run_dir, const std::string& account,
                                   const std::string& kind) const {
  const Output out = run("DBUS_SESSION_BUS_ADDRESS=" + shell_quoted(address_) +
                         " secret-tool lookup xdg:schema io.github.quarrow.Quarrow run_dir " + shell_quoted(run_dir) +
                         " account " + shell_quoted(account) + " kind " + shell_quoted(kind), false);
  return out.status == 0 ? out.text : "";
}

int SessionKeyring::count(const std::string& run_dir) const {
  const std::string found = run("DBUS_SESSION_BUS_ADDRESS=" + shell_quoted(address_) +
                                " secret-tool search --all xdg:schema io.github.quarrow.Quarrow run_dir " + shell_quoted(run_dir))
                                .text;  // secret-tool prints the attributes on stderr
  int n = 0;
  for (size_t at = 0; (at = found.find("\nlabel = ", at)) != std::string::npos; ++at) ++n;
  if (found.rfind("label = ", 0) == 0) ++n;
  return n;
}

}  // namespace quarrow::testing
