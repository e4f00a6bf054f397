// The saved log-in is one write: killed at any moment, quarrow-cli login leaves
// one whole log-in or the other, never one account's name beside another's
// password and cookie, and no temporary file outlives the next run. A write
// that cannot reach the disk is an error, not "logged in".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>

#include "core/config/config_store.h"
#include "core/config/scramble.h"
#include "download_support.h"
#include "e2e_fixture.h"
#include "run_program.h"
#include "exec_environment.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

class SavedLoginTest : public E2eTest {
 protected:
  std::map<std::string, std::string> environment(const fs::path& run_dir) const {
    return {{"QUARROW_DISK_HOST", disk_url()},
            {"QUARROW_SHARE_HOST", share_url()},
            {"QUARROW_RUN_DIR", run_dir.string()},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  ProgramResult cli(std::vector<std::string> args, const std::string& input = {}) {
    return run_program(QUARROW_CLI_BINARY, args, environment(run_dir_.path()), input);
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(run_dir_.path()))
      if (e.path().filename().string().rfind("config.new-", 0) == 0) out.push_back(e.path().filename().string());
    return out;
  }

  struct Login {
    std::string account, password, uid;
  };
  Login make_account(const std::string& prefix) {
    Login l;
    new_user(prefix, &l.account, "pass-" + prefix);
    l.password = "pass-" + prefix;
    const test::JsonValue state = server().state();
    for (const auto& a : state["accounts"].items())
      if (a["name"].str() == l.account) l.uid = std::to_string(a["uid"].integer());
    return l;
  }
  // Which of the two log-ins the configuration holds, whole; "" for a mix.
  std::string saved_login(const Login& a, const Login& b) {
    const Text account = config::config_read("配置"_t, "账号"_t);
    const Text password = config::unscramble_text(config::config_read("配置"_t, "密码"_t));
    const Text cookie = config::unscramble_text(config::config_read("配置"_t, "ck"));
    for (const Login* l : {&a, &b}) {
      if (account != as_text(l->account)) continue;
      if (password != as_text(l->password)) return "";
      if (cookie.find(as_text("qr_uid=" + l->uid)) == Text::npos) return "";
      return l->account;
    }
    return "";
  }
};

TEST_F(SavedLoginTest, AKilledLogInLeavesOneWholeLogIn) {
  const Login first = make_account("first"), second = make_account("second");
  ASSERT_EQ(cli({"login", first.account, "--password-stdin"}, first.password + "\n").status, 0);
  ASSERT_EQ(saved_login(first, second), first.account);

  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> moment_us(0, 250000);
  int second_seen = 0;
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    // Alternating, so that each kill can catch a change from one to the other.
    const Login& next = i % 2 == 0 ? second : first;
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ExecEnvironment variables(environment(run_dir_.path()));
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(input[0], 0);
      ::close(input[1]);
      ::execle(QUARROW_CLI_BINARY, QUARROW_CLI_BINARY, "login", next.account.c_str(), "--password-stdin",
               static_cast<char*>(nullptr), variables.envp());
      ::_exit(127);
    }
    ::close(input[0]);
    const std::string line = next.password + "\n";
    [[maybe_unused]] ssize_t n = ::write(input[1], line.data(), line.size());
    ::close(input[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(moment_us(random)));  // a random moment to kill at
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string saved = saved_login(first, second);
    ASSERT_FALSE(saved.empty()) << "a log-in torn between two accounts";
    if (saved == second.account) ++second_seen;
  }
  // The next run clears what the kills left half written.
  cli({"whoami"});
  EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
  RecordProperty("logins_that_completed", second_seen);
}

// The run directory cannot be written: the log-in and the log-out say so and
// fail, instead of "logged in" with nothing saved, or "logged out" with the
// cookie still there.
TEST_F(SavedLoginTest, AWriteThatCannotReachTheDiskIsAnError) {
  const Login login = make_account("readonly");
  TempDir locked;
  fs::permissions(locked.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  // A login saved earlier, then the folder made read-only.
  ASSERT_EQ(run_program(QUARROW_CLI_BINARY, {"login", login.account, "--password-stdin"}, environment(locked.path()),
                        login.password + "\n")
                .status,
            0);
  ASSERT_EQ(::chmod((locked.path() / "config").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(locked.path().c_str(), 0555), 0);

  // Root writes anywhere: the program then runs as nobody, as a user would,
  // from a copy in a folder nobody can reach (the build may live where only
  // root can, such as a clone in /root).
  TempDir reachable;
  const fs::path program = reachable / "quarrow-cli";
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/sbin/runuser")) GTEST_SKIP() << "running as root, and no runuser to run the program as nobody";
    fs::copy_file(QUARROW_CLI_BINARY, program);
    fs::permissions(reachable.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  }
  auto run = [&](std::vector<std::string> args, const std::string& input) {
    if (::geteuid() != 0) return run_program(QUARROW_CLI_BINARY, args, environment(locked.path()), input);
    std::vector<std::string> wrapped = {"-u", "nobody", "--", program.string()};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = environment(locked.path());
    return run_program("/usr/sbin/runuser", wrapped, env, input);
  };
  if (::geteuid() == 0) {
    ProgramResult reached = run({"--version"}, "");
    ASSERT_EQ(reached.status, 0) << "nobody cannot run the copy: " << reached.err;
  }

  ProgramResult in = run({"login", login.account, "--password-stdin"}, login.password + "\n");
  EXPECT_NE(in.status, 0);
  EXPECT_NE(in.err.find("无法保存配置"), std::string::npos) << in.err;
  EXPECT_EQ(in.out.find("logged in"), std::string::npos) << in.out;

  ProgramResult out = run({"logout"}, "");
  EXPECT_NE(out.status, 0);
  EXPECT_NE(out.err.find("无法保存配置"), std::string::npos) << out.err;
  EXPECT_EQ(out.out.find("logged out"), std::string::npos) << out.out;
  ::chmod(locked.path().c_str(), 0755);
}

// A configuration that is a symbolic link (kept with a user's dotfiles) is
// written through to its target: the link stays a link.
TEST_F(SavedLoginTest, ASymbolicLinkIsWrittenThrough) {
  const Login login = make_account("linked");
  TempDir elsewhere;
  write_file(elsewhere / "quarrow.ini", "[其他]\nkey=kept\n");
  fs::create_symlink(elsewhere / "quarrow.ini", run_dir_ / "config");
  ASSERT_EQ(cli({"login", login.account, "--password-stdin"}, login.password + "\n").status, 0);
  EXPECT_TRUE(fs::is_symlink(run_dir_ / "config"));
  const std::string target = read_file(elsewhere / "quarrow.ini");
  EXPECT_NE(target.find("key=kept"), std::string::npos);
  EXPECT_NE(target.find(login.account), std::string::npos) << "the log-in went into the target";
  EXPECT_EQ(config::config_read("配置"_t, "账号"_t), as_text(login.account));
}

}  // namespace
}  // namespace quarrow::testing
