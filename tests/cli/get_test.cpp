// quarrow-cli get, and import --download, as a user runs them: a separate
// process pointed at the emulator.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/download/partial_file.h"
#include "download_support.h"
#include "wait.h"

extern char** environ;

namespace quarrow::testing {
namespace {

struct CliResult {
  int status = -1;
  std::string out, err;
};

class CliGetTest : public DownloadTest {
 protected:
  // Starts quarrow-cli with the emulator's endpoints and the test's run directory.
  pid_t start(const std::vector<std::string>& args, const std::string& input = {},
              const std::string& share = {}) {
    // The child's stdin is always this file, empty when no input is given, so a run never reads
    // from the test runner's own stdin; it is written before the spawn below opens it.
    write_file(io_ / "in", input);
    // The three QUARROW_ variables point the child at the emulator and the test's run directory; a
    // non-empty share replaces the share host, as the unreachable-host case does with a closed
    // port.
    std::vector<std::string> env_text = {"QUARROW_DISK_HOST=" + disk_url(),
                                         "QUARROW_SHARE_HOST=" + (share.empty() ? share_url() : share),
                                         "QUARROW_RUN_DIR=" + run_dir_.path().string()};
    // Every inherited variable whose name starts with QUARROW_ is dropped (rfind with position 0
    // is a prefix test), so the runner's own settings can neither override nor repeat the three
    // set above.
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("QUARROW_", 0) != 0) env_text.emplace_back(*e);
    std::vector<std::string> argv_text = {QUARROW_CLI_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // The char pointers point into argv_text and env_text, so those vectors must stay alive and
    // unchanged until posix_spawn has returned.
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    for (auto& e : env_text) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 0, 1 and 2 are reopened in the child; out and err are truncated, so each run's
    // capture holds only that run's output.
    posix_spawn_file_actions_addopen(&actions, 0, (io_ / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (io_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (io_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // EXPECT rather than ASSERT, so a failed spawn is reported while the helper still returns.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Blocks until the child ends, then reads both captures; call it once for each pid from start. A
  // run that exits 130 after SIGINT gives status 130, while one ended by SIGKILL keeps status -1
  // because WIFEXITED is false.
  CliResult finish(pid_t pid) {
    CliResult r;
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = read_file(io_ / "out");
    r.err = read_file(io_ / "err");
    return r;
  }

  // start and finish back to back, for runs that need no signal in between.
  CliResult cli(const std::vector<std::string>& args, const std::string& input = {}, const std::string& share = {}) {
    return finish(start(args, input, share));
  }

  std::string dir() const { return dir_.path().string(); }

  // Holds only the in, out and err files, apart from dir_ where downloads land, so the captures
  // never appear among the downloaded files that the tests list and check.
  TempDir io_;
};

TEST_F(CliGetTest, ACutIsTriedAgainCtrlCKeepsThePartAndARunResumesIt) {
  // 2 << 20 is 2097152 bytes; a cut at 700000 leaves 1397152 bytes for the next try.
  const uint64_t size = 2 << 20;
  Shared s = share_generated("资料.bin", size, "pw1");
  const std::vector<std::string> args = {"get", as_utf8(s.link), "-p", "pw1", "-o", dir()};
  const auto local = dir_ / "资料.bin";

  // A cut: the next try asks for the rest.
  server().add_fault({"cut", "700000", "share", "/dl/", 1});
  // One cut during the run: the program tries again itself and still ends with status 0.
  CliResult r = cli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("重试 2/5"), std::string::npos) << "the row says it tries again: " << r.err;
  std::vector<test::LoggedRequest> gets = share_requests("/dl/");
  // Sorted by seq so that gets[1] is the second request, the retry.
  std::sort(gets.begin(), gets.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  ASSERT_EQ(gets.size(), 2u);
  // The retry asks only for the bytes from 700000 on, the first byte not yet received.
  EXPECT_EQ(gets[1].header("Range").value_or(""), "bytes=700000-");
  EXPECT_EQ(sha256_file(local), s.sha256);
  // Removed so the next scenario starts with no file in place.
  std::filesystem::remove(local);

  // Ctrl-C while the next try waits for its answer: the partial file stays as it was.
  server().add_fault({"cut", "700000", "share", "/dl/", 1});
  // The first request takes the zero delay, so the 5000 delay falls on the retry and leaves time
  // to interrupt it while it waits for its answer.
  server().add_fault({"latency", "0", "share", "/dl/", 1});
  server().add_fault({"latency", "5000", "share", "/dl/", 1});
  server().clear_request_log();
  pid_t pid = start(args);
  // Two logged /dl/ requests mean the retry has been sent and is waiting.
  ASSERT_TRUE(test::wait_until([&] { return share_requests("/dl/").size() == 2; }));
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  r = finish(pid);
  // 130 is 128 plus SIGINT's number 2; finish records it only because the program exits normally
  // instead of dying from the signal.
  EXPECT_EQ(r.status, 130);
  EXPECT_NE(r.err.find("已停止"), std::string::npos) << r.err;
  // The file holds exactly the first 700000 bytes of the dense pattern, unchanged by the
  // interrupted retry.
  EXPECT_EQ(sha256_file(local), sha256_of(test::generated_bytes(test::Pattern::dense, 0, 700000)));
  // The hidden record file beside the download is what marks it as partial for the next run.
  EXPECT_TRUE(std::filesystem::exists(dir_ / ".资料.bin.quarrow"));

  server().clear_faults();
  server().clear_request_log();
  // Called only for its wait, so bytes from the earlier runs are not counted after the reset.
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  r = cli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  // stdout carries only the saved path and a newline.
  EXPECT_EQ(r.out, local.string() + "\n");
  // stderr is a file here, not a terminal, so progress is printed as plain lines that name the
  // file.
  EXPECT_NE(r.err.find("资料.bin"), std::string::npos) << "plain progress lines off a terminal: " << r.err;
  EXPECT_EQ(share_requests("/dl/").at(0).header("Range").value_or(""), "bytes=700000-");
  // 2097152 - 700000 = 1397152: the kept bytes are not sent again.
  EXPECT_EQ(server().settled_stats().file_bytes_sent, size - 700000);
  // The record is removed once the file is complete.
  EXPECT_FALSE(std::filesystem::exists(dir_ / ".资料.bin.quarrow"));
  EXPECT_EQ(sha256_file(local), s.sha256);
}

// Exit statuses by kind of failure: 1 for a wrong password, 2 for wrong usage or out-of-range
// options, 3 when a disk id needs a log-in, 4 when the share host cannot be reached.
TEST_F(CliGetTest, FailuresExitNonZero) {
  Shared locked = share_bytes("locked.txt", "l", "right");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string share;
    int status;
    const char* message;
  };
  // The unreachable case passes --tries 1 so that a single failed connection ends the run.
  const Case cases[] = {
      {"wrong password", {"get", as_utf8(locked.link), "-p", "wrong", "-o", dir()}, {}, 1, "密码不正确"},
      {"share host unreachable", {"get", share_url() + "/" + locked.file.key, "-o", dir(), "--tries", "1"},
       "http://127.0.0.1:" + std::to_string(closed_port()), 4, "无法连接服务器"},
      {"no link", {"get", "-o", dir()}, {}, 2, "usage: quarrow-cli get"},
      {"link and id", {"get", as_utf8(locked.link), "--id", "5"}, {}, 2, "usage: quarrow-cli get"},
      {"a folder id, not logged in", {"get", "--id", "5/", "-o", dir()}, {}, 3, "not logged in"},
      {"not logged in", {"get", "--id", "5", "-o", dir()}, {}, 3, "not logged in"},
      {"no connections", {"get", as_utf8(locked.link), "-c", "0", "-o", dir()}, {}, 2, "connections per file are 1 to 8"},
      {"nine connections", {"get", as_utf8(locked.link), "--connections", "9"}, {}, 2, "connections per file are 1 to 8"},
      {"connections not a number", {"get", as_utf8(locked.link), "-c", "two"}, {}, 2, "connections per file are 1 to 8"},
      {"connections without a value", {"get", as_utf8(locked.link), "-o", dir(), "-c"}, {}, 2, "usage: quarrow-cli get"},
      {"no jobs", {"get", as_utf8(locked.link), "-j", "0"}, {}, 2, "files at once are 1 to 8"},
      {"nine jobs", {"get", as_utf8(locked.link), "--jobs", "9"}, {}, 2, "files at once are 1 to 8"},
      {"no tries", {"get", as_utf8(locked.link), "--tries", "0"}, {}, 2, "tries are 1 to 100"},
  };
  // For each case: the expected status, the message somewhere on stderr, and nothing on stdout.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CliResult r = cli(c.args, {}, c.share);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(sha256_file(dir_ / "locked.txt"), "") << "no file from any of them";
}

// The share password from stdin, out of sight of ps: "-p -" and
// --password-stdin; given twice it is a usage error.
TEST_F(CliGetTest, ThePasswordFromStdin) {
  // Two shares with different passwords, so the second form cannot pass by reusing the first one's
  // password.
  Shared a = share_bytes("from stdin.txt", "a", "pw1"), b = share_bytes("also stdin.txt", "b", "pw2");
  // "-p -" reads the password as one line from stdin; the trailing newline is not part of it.
  CliResult r = cli({"get", as_utf8(a.link), "-p", "-", "-o", dir()}, "pw1\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sha256_file(dir_ / "from stdin.txt"), a.sha256);
  // --password-stdin comes before the subcommand, as a global option.
  r = cli({"--password-stdin", "get", as_utf8(b.link), "-o", dir()}, "pw2\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sha256_file(dir_ / "also stdin.txt"), b.sha256);
  r = cli({"get", as_utf8(b.link), "-p", "-", "-o", dir()}, "wrong\n");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("密码不正确"), std::string::npos) << r.err;
  // Giving the password twice is a usage error (status 2), in either combination, even though pw2
  // is right.
  for (const std::vector<std::string>& twice :
       {std::vector<std::string>{"get", as_utf8(b.link), "-p", "-", "-p", "pw2"},
        std::vector<std::string>{"--password-stdin", "get", as_utf8(b.link), "-p", "pw2"}}) {
    r = cli(twice, "pw2\n");
    EXPECT_EQ(r.status, 2) << r.err;
  }
}

TEST_F(CliGetTest, ADiskFileById) {
  std::string account;
  new_user("cli", &account, "secret123");
  auto file = server().create_file(account, "by id.txt", "from the logged-in disk");
  // The file has a password, yet the logged-in get by id below succeeds without -p.
  server().set_file_password(file.id, true, "zz");
  // The log-in is saved in the run directory, where the following runs find it.
  ASSERT_EQ(cli({"login", account, "--password-stdin"}, "secret123\n").status, 0);
  // A different file already sits under the name, so the download must take a new name.
  write_file(dir_ / "by id.txt", "already here");
  CliResult r = cli({"get", "--id", std::to_string(file.id), "-o", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  // The new name puts " (1)" before the extension; the existing file's bytes stay as they were.
  EXPECT_EQ(r.out, (dir_ / "by id (1).txt").string() + "\n");
  EXPECT_EQ(sha256_file(dir_ / "by id.txt"), sha256_of("already here"));
  EXPECT_EQ(sha256_file(dir_ / "by id (1).txt"), sha256_of("from the logged-in disk"));
}

// quarrow-cli get -c 4 killed outright in the middle, then run again: the
// record kept up with the bytes, so every missing byte is fetched once and
// the server sends hardly more than the file in all.
TEST_F(CliGetTest, KilledMidwayTheSameCommandFetchesEachMissingByteOnce) {
  // 16 << 20 is 16777216 bytes.
  const int64_t size = 16 << 20;
  Shared s = share_generated("kill.bin", static_cast<uint64_t>(size));
  const std::vector<std::string> args = {"get", as_utf8(s.link), "-o", dir(), "-c", "4"};
  const auto local = dir_ / "kill.bin";
  const Text target = dir_.text() + "kill.bin";
  // Small slices: the server counts one more of each connection's as sent
  // after the kill, the first write to a closed connection going through.
  server().add_fault({"rate", "131072", "share", "/dl/"});
  // Called only for its wait before the reset, so earlier bodies do not count in the stats.
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();

  pid_t pid = start(args);
  std::vector<download::ByteRange> kept;
  // Killed as soon as every connection has bytes in and a sixteenth of the file is there.
  ASSERT_TRUE(test::wait_until(
      [&] {
        // Until the record exists there is nothing to check, and false keeps waiting.
        auto record = download::read_record(target);
        if (!record) return false;
        kept = download::normalized(record->done);
        // Four ranges after normalizing means each of the four connections has written bytes; size
        // / 16 is 1048576 bytes.
        return kept.size() == 4 && download::byte_count(kept) >= size / 16;
      },
      30000));
  // SIGKILL cannot be caught, so what the record held when the program was killed is all the next
  // run has.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Waits until the server has no transfer in progress, so sent_first counts every byte of the
  // first run.
  ASSERT_TRUE(test::wait_until([] { return server().stats().active_transfers == 0; }));
  const int64_t sent_first = static_cast<int64_t>(server().settled_stats().file_bytes_sent);
  auto record = download::read_record(target);
  ASSERT_TRUE(record);
  kept = download::normalized(record->done);
  // range_not_generated returns "" when every kept range matches the generated pattern.
  EXPECT_EQ(range_not_generated(local, kept), "") << "the record names only bytes that are in the file";

  server().clear_faults();
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  CliResult r = cli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, local.string() + "\n");
  // For example, if the record kept 2000000 bytes, 14777216 are missing and exactly that many must
  // be sent.
  const int64_t missing = size - download::byte_count(kept);
  EXPECT_EQ(static_cast<int64_t>(server().settled_stats().file_bytes_sent), missing) << "every missing byte once";
  // 1% of 16777216 is 167772 bytes, the room for the bytes the first run received but had not yet
  // recorded.
  EXPECT_LE(sent_first + missing, size + size / 100) << "at most 1% more than the file in all";
  EXPECT_FALSE(std::filesystem::exists(dir_ / ".kill.bin.quarrow"));
  EXPECT_EQ(sha256_file(local), s.sha256);
}

// Files that arrived are not fetched again: the same get says so and prints
// the path; an import --download killed in the middle and run again skips
// the finished files, resumes the partial one and leaves no "(1)".
TEST_F(CliGetTest, ARunAgainSkipsWhatArrived) {
  Shared once = share_generated("once.bin", 200000);
  const std::vector<std::string> get = {"get", as_utf8(once.link), "-o", dir()};
  // The first get fetches the whole file.
  ASSERT_EQ(cli(get).status, 0);
  server().reset_stats();
  CliResult r = cli(get);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, (dir_ / "once.bin").string() + "\n");
  EXPECT_NE(r.err.find("once.bin 已存在，跳过"), std::string::npos) << r.err;
  // At most one byte of file data is sent: the existing file is not downloaded again.
  EXPECT_LE(server().stats().file_bytes_sent, 1u);

  // b.bin is four times as large, so it is still arriving after a.bin is whole.
  Shared a = share_generated("a.bin", 1 << 20), b = share_generated("b.bin", 4 << 20), c = share_generated("c.bin", 1 << 20);
  const std::string texts = as_utf8(a.link) + "\n" + as_utf8(b.link) + "\n" + as_utf8(c.link) + "\n";
  const std::vector<std::string> import = {"import", "-", "--download", "-o", dir()};
  // 2 << 20 is 2097152, a rate slow enough for the kill to land while b.bin is arriving.
  server().add_fault({"rate", std::to_string(2 << 20), "share", "/dl/"});
  pid_t pid = start(import, texts);
  // Killed once a.bin is whole and b.bin has bytes in.
  ASSERT_TRUE(test::wait_until(
      [&] {
        // a.bin is whole when the file exists and its record is gone; b.bin has started when it
        // has bytes.
        return std::filesystem::exists(dir_ / "a.bin") && !std::filesystem::exists(dir_ / ".a.bin.quarrow") &&
               std::filesystem::exists(dir_ / "b.bin") && std::filesystem::file_size(dir_ / "b.bin") > 0;
      },
      30000));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(test::wait_until([] { return server().stats().active_transfers == 0; }));
  ASSERT_TRUE(std::filesystem::exists(dir_ / ".b.bin.quarrow")) << "b.bin is a partial file";

  server().clear_faults();
  server().clear_request_log();
  server().reset_stats();
  r = cli(import, texts);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("a.bin 已存在，跳过"), std::string::npos) << r.err;
  EXPECT_LE(server().stats().bytes_of(a.file.id), 1u) << "a.bin is not fetched again";
  EXPECT_LT(server().stats().bytes_of(b.file.id), 4u << 20) << "b.bin resumes";
  // No " (1)" name anywhere: the rerun reused b.bin instead of saving a second copy beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find(" (1)"), std::string::npos) << entry.path();
  EXPECT_EQ(sha256_file(dir_ / "a.bin"), a.sha256);
  EXPECT_EQ(sha256_file(dir_ / "b.bin"), b.sha256);
  EXPECT_EQ(sha256_file(dir_ / "c.bin"), c.sha256);
}

}  // namespace
}  // namespace quarrow::testing

namespace quarrow::testing {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --limit-rate over every connection and file of the command: the time taken
// against the time the rate allows (what the buffers hold at the start passes
// at once; starting the program and resolving the links add to it).
TEST_F(CliGetTest, LimitRateHoldsOverFourConnectionsAndFourFilesAtOnce) {
  // 6 MiB at 2M a second allows three seconds, hence the division by 3.0 below.
  const Shared one = share_generated("one.bin", 6 << 20);
  auto start = std::chrono::steady_clock::now();
  CliResult r = cli({"get", as_utf8(one.link), "-c", "4", "--limit-rate", "2M", "-o", dir()});
  double ratio = seconds_since(start) / 3.0;
  EXPECT_EQ(r.status, 0) << r.err;
  // The lower bound is below 1 because what the buffers hold at the start passes at once.
  EXPECT_GE(ratio, 0.85);
  EXPECT_LE(ratio, 2.0);
  EXPECT_EQ(sha256_file(dir_ / "one.bin"), one.sha256);
  // At least four /dl/ requests: the file was fetched over the four connections.
  EXPECT_GE(share_requests("/dl/").size(), 4u);

  std::vector<Shared> four;
  std::vector<std::string> args = {"get"};
  for (int i = 0; i < 4; ++i) {
    // Four files of 768 KiB make 3 MiB, which at 1M a second is again three seconds in all.
    four.push_back(share_generated("f" + std::to_string(i) + ".bin", 768 << 10));
    args.push_back(as_utf8(four.back().link));
  }
  for (const std::string& a : {"-j", "4", "--limit-rate", "1M", "-o"}) args.push_back(a);
  args.push_back(dir());
  server().reset_stats();
  start = std::chrono::steady_clock::now();
  r = cli(args);
  ratio = seconds_since(start) / 3.0;
  EXPECT_EQ(r.status, 0) << r.err;
  // The lower bound is looser than for one file, since four files fill four sets of buffers at the
  // start.
  EXPECT_GE(ratio, 0.75);
  EXPECT_LE(ratio, 2.0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sha256_file(dir_ / ("f" + std::to_string(i) + ".bin")), four[i].sha256);
}

TEST_F(CliGetTest, BadRatesAreRefusedWithWords) {
  struct Case {
    std::string rate;
    std::string words;
  };
  server().clear_request_log();
  // Each rate is refused with its own words; the empty string counts as not a number.
  const Case cases[] = {
      {"fast", "is not a number"}, {"2X", "is not a number"}, {"1.2.3", "is not a number"}, {"", "is not a number"},
      {"-1M", "is negative"},      {"100", "is too low"},     {"0.5K", "is too low"},     {"2000G", "is too high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // get, import and put all check --limit-rate the same way and refuse it with status 2.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "--id", "1", "--limit-rate", c.rate},
          std::vector<std::string>{"import", "-", "--download", "--limit-rate", c.rate},
          std::vector<std::string>{"put", "x", "--limit-rate", c.rate}}) {
      CliResult r = cli(args);
      EXPECT_EQ(r.status, 2) << args[0];
      // The message quotes the rate exactly as it was given.
      EXPECT_NE(r.err.find("--limit-rate \"" + c.rate + "\" " + c.words), std::string::npos) << r.err;
    }
  }
  // No request was logged: every refusal came before any network work.
  EXPECT_TRUE(share_requests("/").empty()) << "nothing was asked of the service";
  // 0 is none.
  const Shared small = share_bytes("small.txt", "no limit");
  // A rate of 0 means no limit and the download proceeds.
  CliResult r = cli({"get", as_utf8(small.link), "--limit-rate", "0", "-o", dir()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sha256_file(dir_ / "small.txt"), small.sha256);
}

}  // namespace
}  // namespace quarrow::testing
