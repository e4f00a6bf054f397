// Secrets in the desktop's keyring, against a real Secret Service (GNOME
// Keyring on a private session bus, started by this suite's main): the
// configuration file keeps no password or cookie, an earlier release's file
// moves into the keyring at the next log-in, a log-out removes the cookie, and
// without a Secret Service the program falls back to the file and says so once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/config/config_store.h"
#include "core/config/scramble.h"
#include "core/config/secrets.h"
#include "core/session/session.h"
#include "e2e_fixture.h"
#include "run_program.h"
#include "session_keyring.h"

namespace quarrow::testing {
namespace {

// A fixture that runs the CLI with or without the session bus the suite started, and that reads
// the keyring the way an outside program would.
class SecretsTest : public E2eTest {
 protected:
  ProgramResult cli(std::vector<std::string> args, const std::string& input = {}, bool with_keyring = true) {
    std::map<std::string, std::string> env = {{"QUARROW_DISK_HOST", disk_url()},
                                              {"QUARROW_SHARE_HOST", share_url()},
                                              {"QUARROW_RUN_DIR", run_dir_.path().string()},
                                              {"ASAN_OPTIONS", "detect_leaks=0"}};
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without a keyring, or when the variable is unset, the bus address points at a socket path
    // that does not exist. The program then cannot reach any Secret Service.
    env["DBUS_SESSION_BUS_ADDRESS"] = with_keyring && bus ? bus : "unix:path=/nonexistent/quarrow-no-bus";
    return run_program(QUARROW_CLI_BINARY, args, env, input);
  }
  // The trailing "/" is part of the run_dir attribute that lookup must match.
  std::string run_dir() const { return run_dir_.path().string() + "/"; }
  std::string file() const { return read_file(run_dir_ / "config"); }
  // What the keyring holds of this run directory, as another program sees it.
  std::string lookup(const std::string& account, const std::string& kind) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string out;
    // secret-tool is given the schema and the run_dir, account and kind attributes. Its stderr is
    // discarded, so an item that is not there comes back as "".
    const std::string command = "DBUS_SESSION_BUS_ADDRESS='" + std::string(bus ? bus : "") +
                                "' secret-tool lookup xdg:schema io.github.quarrow.Quarrow run_dir '" + run_dir() +
                                "' account '" + account + "' kind " + kind + " 2>/dev/null";
    // The output is read in chunks until EOF. If popen fails the result stays "".
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[1024];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      ::pclose(p);
    }
    return out;
  }
  // This only creates the user with the password "pw-" plus the prefix; it does not run the CLI's
  // login command.
  std::string login(const std::string& prefix, std::string* password_out = nullptr) {
    std::string account;
    new_user(prefix, &account, "pw-" + prefix);
    if (password_out) *password_out = "pw-" + prefix;
    return account;
  }
};

TEST_F(SecretsTest, TheKeyringHoldsThemAndTheFileNone) {
  std::string password;
  const std::string account = login("kr", &password);
  ProgramResult in = cli({"login", account, "--password-stdin"}, password + "\n");
  ASSERT_EQ(in.status, 0) << in.err;
  // With a keyring present the log-in writes nothing to stderr.
  EXPECT_EQ(in.err, "") << "a keyring runs: nothing to warn about";

  const std::string cookie = lookup(account, "cookie");
  EXPECT_EQ(lookup(account, "password"), password);
  EXPECT_NE(cookie.find("qr_sid="), std::string::npos) << cookie;
  const std::string config = file();
  // The file must hold none of these: the plain password, its scrambled form, the cookie, or even
  // the cookie's name.
  EXPECT_EQ(config.find(password), std::string::npos);
  EXPECT_EQ(config.find(as_utf8(config::scramble_text(as_text(password)))), std::string::npos);
  EXPECT_EQ(config.find(cookie), std::string::npos);
  EXPECT_EQ(config.find("qr_sid"), std::string::npos);
  EXPECT_EQ(config::config_read("配置"_t, "ck"), "");
  EXPECT_EQ(config::config_read("配置"_t, "密码"_t), "");
  EXPECT_TRUE(config::secrets_in_keyring());

  // The log-in works from there: for the terminal program and in this process.
  EXPECT_EQ(cli({"whoami"}).out, account + "\n");
  // saved_secrets in this process returns the keyring's values, the same ones lookup found.
  const config::LoginSecrets saved = config::saved_secrets();
  EXPECT_EQ(saved.password, as_text(password));
  EXPECT_EQ(saved.cookie, as_text(cookie));
}

TEST_F(SecretsTest, AnEarlierReleasesFileMovesIntoTheKeyringAtTheNextLogIn) {
  std::string password;
  const std::string account = login("move", &password);
  // The session is made on the server directly, so the cookie exists without any CLI log-in.
  const std::string cookie = server().create_session(account);
  // As the release before this one wrote it.
  config::config_apply({{"配置"_t, "记住密码"_t, "真"_t},
                        {"配置"_t, "账号"_t, as_text(account)},
                        {"配置"_t, "密码"_t, config::scramble_text(as_text(password))},
                        {"配置"_t, "ck", config::scramble_text(as_text(cookie))}});
  EXPECT_EQ(cli({"whoami"}).out, account + "\n") << "read as it is";
  EXPECT_EQ(config::saved_secrets().password, as_text(password));

  // Only this log-in moves the secrets. Afterwards the keyring holds the password and both file
  // entries are empty.
  ASSERT_EQ(cli({"login", account, "--password-stdin"}, password + "\n").status, 0);
  EXPECT_EQ(lookup(account, "password"), password);
  EXPECT_EQ(config::config_read("配置"_t, "密码"_t), "");
  EXPECT_EQ(config::config_read("配置"_t, "ck"), "");
  EXPECT_EQ(file().find(as_utf8(config::scramble_text(as_text(password)))), std::string::npos);
}

// Another account's log-in takes the first one's secrets away; a log-out
// takes the session and leaves the remembered password, as without a keyring.
TEST_F(SecretsTest, AnotherAccountTakesTheSecretsAwayAndALogOutTheSession) {
  std::string first_password, second_password;
  const std::string first = login("one", &first_password), second = login("two", &second_password);
  ASSERT_EQ(cli({"login", first, "--password-stdin"}, first_password + "\n").status, 0);
  ASSERT_EQ(cli({"login", second, "--password-stdin"}, second_password + "\n").status, 0);
  // lookup returns "" for an item that has been deleted.
  EXPECT_EQ(lookup(first, "password"), "") << "the other account's secrets went";
  EXPECT_EQ(lookup(first, "cookie"), "");
  EXPECT_EQ(lookup(second, "password"), second_password);

  ASSERT_EQ(cli({"logout"}).status, 0);
  EXPECT_EQ(lookup(second, "cookie"), "");
  EXPECT_EQ(lookup(second, "password"), second_password) << "the log-in window offers it again";
  EXPECT_EQ(config::saved_secrets().password, as_text(second_password));
  // Status 3 is the same status the CLI gives when there is no saved log-in.
  EXPECT_EQ(cli({"whoami"}).status, 3) << "logged out";
}

TEST_F(SecretsTest, AnExpiredSessionForgetsTheCookieAndKeepsTheRememberedPassword) {
  std::string password;
  const std::string account = login("expired", &password);
  ASSERT_EQ(cli({"login", account, "--password-stdin"}, password + "\n").status, 0);
  ASSERT_TRUE(config::secrets_in_keyring());

  // The cookie is dropped from within this process. Only the cookie item is removed; the password
  // item stays.
  ASSERT_TRUE(session::forget_cookie());
  EXPECT_EQ(lookup(account, "cookie"), "");
  EXPECT_EQ(lookup(account, "password"), password) << "LoginWindow offers it again";
  EXPECT_EQ(config::saved_secrets().password, as_text(password));
  EXPECT_EQ(config::saved_secrets().cookie, "");
  EXPECT_EQ(cli({"whoami"}).status, 3);
}

TEST_F(SecretsTest, WithoutASecretServiceTheFileKeepsThemAndItIsSaidOnce) {
  std::string password;
  const std::string account = login("nokr", &password);
  // Passing false makes this run and the ones below run with no reachable keyring.
  ProgramResult first = cli({"login", account, "--password-stdin"}, password + "\n", false);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("no keyring"), std::string::npos) << first.err;
  // The password falls back to the file, scrambled under 配置/密码.
  EXPECT_EQ(config::unscramble_text(config::config_read("配置"_t, "密码"_t)), as_text(password));
  EXPECT_FALSE(config::secrets_in_keyring());
  // Nothing was stored in the real keyring during the fallback.
  EXPECT_EQ(lookup(account, "password"), "");

  ProgramResult again = cli({"login", account, "--password-stdin"}, password + "\n", false);
  ASSERT_EQ(again.status, 0);
  // The second log-in without a keyring is silent, so the warning appears only once.
  EXPECT_EQ(again.err, "") << "said once";
  EXPECT_EQ(cli({"whoami"}, {}, false).out, account + "\n");
}

}  // namespace
}  // namespace quarrow::testing
