// End-to-end tests: the emulator started once per suite, and the client's
// endpoints pointed at it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/net/endpoints.h"
#include "server_fixture.h"
#include "core/state/login_state.h"
#include "core/config/run_dir.h"
#include "temp_dir.h"

namespace quarrow::testing {

class E2eTest : public test::ServerFixture {
 protected:
  void SetUp() override {
    test::ServerFixture::SetUp();
    net::set_endpoints(as_text(disk_url()), as_text(share_url()));
    config::set_run_dir(run_dir_.text());
    state::set_cookie_text("");
    state::set_account_name("");
  }

  // What a program run by the test is given: the emulator's hosts and the
  // test's run directory.
  std::map<std::string, std::string> program_environment() const {
    return {{"QUARROW_DISK_HOST", disk_url()},
            {"QUARROW_SHARE_HOST", share_url()},
            {"QUARROW_RUN_DIR", run_dir_.path().string()},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }

  // A fresh account with a live session that the client's log-in state uses.
  std::string log_in_new_user(const std::string& prefix) {
    std::string account;
    std::string cookie = new_user(prefix, &account);
    state::set_cookie_text(as_text(cookie));
    state::set_account_name(as_text(account));
    return account;
  }

  // The header lines of a logged request without those the transport adds
  // by itself (Host, Content-Length).
  static std::vector<std::string> own_header_lines(const test::LoggedRequest& r) {
    std::vector<std::string> lines;
    for (const auto& line : r.header_lines)
      if (line.rfind("Host:", 0) != 0 && line.rfind("Content-Length:", 0) != 0) lines.push_back(line);
    return lines;
  }

  TempDir run_dir_;
};

}  // namespace quarrow::testing
