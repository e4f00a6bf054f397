// Log-ins whose answers write their Set-Cookie lines oddly, or set thousands
// of cookies: the session is kept, and the saved cookie is what the next
// request sends.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/config/config_store.h"
#include "core/config/scramble.h"
#include "core/net/cookies.h"
#include "core/text/codepage.h"
#include "core/text/text_search.h"
#include "e2e_fixture.h"
#include "run_program.h"

namespace quarrow::testing {
namespace {

class CliLoginCookieTest : public E2eTest {
 protected:
  ProgramResult cli(std::vector<std::string> args, const std::string& input = {}) {
    return run_program(QUARROW_CLI_BINARY, args, program_environment(), input);
  }
  // Logs in with the fault on the log-in's answer; then the saved log-in must work.
  void log_in_with(const test::Fault& fault, const std::string& prefix) {
    std::string account;
    new_user(prefix, &account, "pass1234");
    server().add_fault(fault);
    ProgramResult in = cli({"login", account, "--password-stdin"}, "pass1234\n");
    ASSERT_EQ(in.status, 0) << in.err;
    ProgramResult who = cli({"whoami"});
    EXPECT_EQ(who.status, 0) << who.err;
    EXPECT_EQ(who.out, account + "\n");
  }
};

// Field names are case-insensitive (proxies lower-case them), and the blank
// after the colon is optional.
TEST_F(CliLoginCookieTest, OddSetCookieLinesKeepTheSession) {
  for (const char* kind : {"cookie_lowercase", "cookie_nospace"}) {
    SCOPED_TRACE(kind);
    log_in_with({kind, "", "disk", "/account.php", 1}, kind[7] == 'l' ? "lower" : "nospace");
  }
}

TEST_F(CliLoginCookieTest, ACookieFloodLeavesASmallConfiguration) {
  log_in_with({"cookie_flood", "6000", "disk", "/account.php", 1}, "flood");
  const Text cookie = config::unscramble_text(config::config_read("配置"_t, "ck"));
  ASSERT_FALSE(cookie.empty()) << "the cookie is kept in the configuration";
  EXPECT_LE(util::split_text(cookie, "; ").size(), net::kMaxCookies);
  EXPECT_NE(cookie.find("qr_sid="), Text::npos) << util::gbk_to_utf8(cookie);
  EXPECT_LT(std::filesystem::file_size(run_dir_ / "config"), 16u * 1024);
}

}  // namespace
}  // namespace quarrow::testing
