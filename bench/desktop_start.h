// How the desktop benchmarks start: the program offscreen, silent and without
// a session bus, in a run directory of the benchmark's own, with an account
// of the emulator logged in and remembered as the log-in window leaves it;
// and how they wait for it, its event loop running.
#pragma once

#include <stdlib.h>

#include <QCoreApplication>

#include <functional>
#include <string>

#include "core/config/config_store.h"
#include "core/config/run_dir.h"
#include "core/config/scramble.h"
#include "core/net/endpoints.h"
#include "bench_support.h"
#include "core/state/login_state.h"
#include "server_fixture.h"
#include "text_testing.h"

namespace quarrow::bench {

// Before the QApplication: the environment, and a new run directory (returned).
inline std::string prepare_desktop_start() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QUARROW_SILENT", "1", 0);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarrow-bench-bus", 0);
  char folder_template[] = "/tmp/quarrow-bench-XXXXXX";
  const std::string run_dir = ::mkdtemp(folder_template);
  ::setenv("QUARROW_RUN_DIR", run_dir.c_str(), 1);
  return run_dir;
}

// The program pointed at the emulator, with `account` logged in there and the
// log-in remembered in the configuration of `run_dir`.
inline void remember_log_in(test::Emulator& server, const std::string& account, const std::string& run_dir) {
  using testing::as_text;
  const std::string cookie = server.create_session(account);
  ::setenv("QUARROW_DISK_HOST", server.disk_url().c_str(), 1);
  ::setenv("QUARROW_SHARE_HOST", server.share_url().c_str(), 1);
  net::set_endpoints(as_text(server.disk_url()), as_text(server.share_url()));
  state::set_cookie_text(as_text(cookie));
  config::set_run_dir(as_text(run_dir + "/"));
  config::config_write("配置"_t, "记住密码"_t, "真"_t);
  config::config_write("配置"_t, "账号"_t, as_text(account));
  config::config_write("配置"_t, "ck", config::scramble_text(as_text(cookie)));
}

// Runs the event loop until `done` holds; false after `seconds`.
inline bool spin_until(const std::function<bool()>& done, double seconds = 600) {
  const auto start = Clock::now();
  while (!done()) {
    if (seconds_since(start) > seconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace quarrow::bench
