// Ctrl+C at quarrow-cli's waits: at the password prompt (on a terminal of the
// test's own, a pseudo-terminal) the echo comes back before the program ends;
// at a keyring that does not answer (a Secret Service stand-in that answers
// 10 s late) the program has said that it waits, and Ctrl+C keeps the log-in
// in the configuration file, or stops a command that only reads it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/config/config_store.h"
#include "core/config/scramble.h"
#include "e2e_fixture.h"
#include "secret_service_stand_in.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

class InterruptTest : public E2eTest {
 protected:
  std::map<std::string, std::string> environment() const {
    return {{"QUARROW_DISK_HOST", disk_url()},
            {"QUARROW_SHARE_HOST", share_url()},
            {"QUARROW_RUN_DIR", run_dir_.path().string()},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
};

TEST_F(InterruptTest, CtrlCAtThePasswordPromptGivesTheEchoBack) {
  std::string account;
  new_user("prompt", &account, "pass1234");
  // A terminal as a shell leaves it: echoing, Ctrl+C interrupting.
  termios mode{};
  ::cfmakeraw(&mode);
  mode.c_iflag |= ICRNL;
  mode.c_oflag |= OPOST | ONLCR;
  mode.c_lflag |= ECHO | ICANON | ISIG;
  mode.c_cc[VINTR] = 3;
  mode.c_cc[VMIN] = 1;
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, &mode, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (const auto& [name, value] : environment()) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(QUARROW_CLI_BINARY, QUARROW_CLI_BINARY, "login", account.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::fcntl(terminal, F_SETFL, O_NONBLOCK);

  std::string shown;
  ASSERT_TRUE(test::wait_until([&] {
    char buffer[256];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n > 0) shown.append(buffer, static_cast<size_t>(n));
    ::tcgetattr(terminal, &mode);
    return shown.find("Password: ") != std::string::npos && !(mode.c_lflag & ECHO);
  }, 30000)) << "the prompt, without echo: " << shown;

  const char ctrl_c = mode.c_cc[VINTR];
  ASSERT_EQ(::write(terminal, &ctrl_c, 1), 1);
  int status = 0;
  ASSERT_TRUE(test::wait_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "ended as Ctrl+C ends a program";
  ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
  EXPECT_TRUE(mode.c_lflag & ECHO) << "the terminal echoes again";
  ::close(terminal);
}

TEST_F(InterruptTest, AWaitOnTheKeyringIsSaidAndCtrlCEndsIt) {
  SecretServiceStandIn keyring({10, false});
  ASSERT_TRUE(keyring.ok()) << keyring.error();
  std::string account;
  new_user("krwait", &account, "pass1234");
  std::map<std::string, std::string> env = environment();
  env["DBUS_SESSION_BUS_ADDRESS"] = keyring.address();
  std::vector<std::string> login = {QUARROW_CLI_BINARY, "login", account, "--password-stdin"};

  // At the log-in's save: said on stderr; Ctrl+C keeps the log-in in the file.
  {
    ChildProcess cli(login, env, "pass1234\n");
    std::string said;
    ASSERT_TRUE(test::wait_until([&] {
      said += cli.errors();
      return said.find("waiting for the keyring") != std::string::npos;
    }, 30000)) << said;
    EXPECT_NE(said.find("Ctrl+C to keep the log-in in the configuration file"), std::string::npos) << said;
    const auto interrupted = std::chrono::steady_clock::now();
    ::kill(cli.pid(), SIGINT);
    int status = -1;
    ASSERT_TRUE(test::wait_until([&] { return !cli.running(&status); }, 30000));
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5)) << "not after the keyring's answer";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string out;
    cli.read_line(out, 1000);
    EXPECT_EQ(out, "logged in as " + account);
    said += cli.errors();
    EXPECT_NE(said.find("did not take the log-in"), std::string::npos) << said;
    EXPECT_EQ(config::config_read("配置"_t, "钥匙环"_t), "拒绝"_t);
    EXPECT_EQ(config::unscramble_text(config::config_read("配置"_t, "密码"_t)), "pass1234");
  }

  // At a command that reads the saved log-in: said, and Ctrl+C stops it.
  config::config_write("配置"_t, "钥匙环"_t, "真"_t);
  {
    ChildProcess cli({QUARROW_CLI_BINARY, "whoami"}, env);
    std::string said;
    ASSERT_TRUE(test::wait_until([&] {
      said += cli.errors();
      return said.find("waiting for the keyring") != std::string::npos;
    }, 30000)) << said;
    ::kill(cli.pid(), SIGINT);
    int status = -1;
    ASSERT_TRUE(test::wait_until([&] { return !cli.running(&status); }, 30000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    said += cli.errors();
    EXPECT_NE(said.find("stopped while waiting for the keyring"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace quarrow::testing
