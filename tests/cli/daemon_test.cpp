// quarrow-cli daemon as a user runs it, against the emulator, with the
// commands that drive it: who it lets in, share links handed to it arriving
// whole, the list kept across SIGTERM and a new start (a transfer under way
// resumed where it stopped), one keeper per run directory, and nothing
// running said in words.
#include <gtest/gtest.h>

#include <filesystem>

#include "daemon/json_rpc.h"
#include "daemon/rpc_client.h"
#include "daemon_process.h"
#include "download_support.h"
#include "http_client.h"
#include "run_program.h"
#include "wait.h"

namespace quarrow::testing {
namespace {

using daemon::Json;

// Fixture that runs the daemon and the one-shot commands against the emulator that DownloadTest
// provides. Both share one environment, so every `cli` call reaches the daemon started by
// `start_daemon` through the same run directory.
class DaemonTest : public DownloadTest {
 protected:
  // Both hosts point at the emulator, and `QUARROW_RUN_DIR` is `run_dir_`. The tests read
  // `rpc-token` and `rpc-address` from that directory, and a command run with another directory
  // would find no daemon.
  std::map<std::string, std::string> environment() const {
    return {{"QUARROW_DISK_HOST", disk_url()},
            {"QUARROW_SHARE_HOST", share_url()},
            {"QUARROW_RUN_DIR", run_dir_.path().string()}};
  }
  // Port 0 lets the system pick a free loopback port, and `wait_for_url` waits until the daemon
  // reports it. `-o` sends every download into `dir_`. On failure the EXPECT prints the daemon's
  // stderr, but the process is still returned so the test can stop it.
  std::unique_ptr<DaemonProcess> start_daemon() {
    auto d = std::make_unique<DaemonProcess>(QUARROW_CLI_BINARY, environment(),
                                             std::vector<std::string>{"--listen", "127.0.0.1:0", "-o", dir_.path().string()});
    EXPECT_TRUE(d->wait_for_url()) << d->err();
    return d;
  }
  // Leak checking is turned off only for these one-shot commands; the daemon keeps the default.
  // `input` is fed to standard input, which is what `add -` reads.
  ProgramResult cli(const std::vector<std::string>& args, const std::string& input = {}) {
    auto env = environment();
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    return run_program(QUARROW_CLI_BINARY, args, env, input);
  }
  // The running program's lists, asked in process.
  Json tasks() {
    // The client is found through the run directory's text. With no daemon running an empty object
    // comes back, so callers test `contains` before indexing.
    std::optional<daemon::RpcClient> client = daemon::RpcClient::find(run_dir_.text(), nullptr);
    if (!client) return Json::object();
    return client->call("tasks").result;
  }
  // Empty when no daemon answers or no "completed" list exists yet; `wait_until` polls it until
  // the expected count appears.
  std::vector<std::string> completed_names() {
    std::vector<std::string> names;
    const Json t = tasks();
    if (t.contains("completed"))
      for (const Json& task : t["completed"]) names.push_back(task["name"]);
    return names;
  }
  // A raw POST to `base_url()` + "rpc" with exactly the headers given, so a test can leave out the
  // bearer token or add a foreign `Origin`, which the RPC client would not do.
  test::HttpReply rpc(const DaemonProcess& d, const std::string& body, std::vector<std::string> headers) {
    test::HttpCall call;
    call.method = "POST";
    call.body = body;
    call.headers = std::move(headers);
    return test::http(d.base_url() + "rpc", call);
  }
};

TEST_F(DaemonTest, OnlyTheTokenGetsInAndBadCallsGetTheirErrors) {
  auto d = start_daemon();
  EXPECT_EQ(d->url().rfind("http://127.0.0.1:", 0), 0u) << d->url();
  // Only the first 64 characters of the token file are compared, so a trailing newline does not
  // matter. Its permission bits must be owner read and write alone, 0600.
  EXPECT_EQ(d->token(), read_file(run_dir_ / "rpc-token").substr(0, 64));
  EXPECT_EQ(std::filesystem::status(run_dir_ / "rpc-token").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string bearer = "Authorization: Bearer " + d->token();
  const std::string stats = R"({"jsonrpc":"2.0","id":1,"method":"stats"})";

  // No `Authorization` header gives 401. The right token sent with a foreign `Origin` still gives
  // 403, and only the bare bearer call gets 200.
  EXPECT_EQ(rpc(*d, stats, {}).status, 401);
  EXPECT_EQ(rpc(*d, stats, {bearer, "Origin: https://evil.example"}).status, 403);
  test::HttpReply ok = rpc(*d, stats, {bearer});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(Json::parse(ok.body)["result"]["running"], false) << ok.body;

  // A 1 MiB text parameter (1 << 20 = 1048576 bytes of 'a') pushes the body past what the daemon
  // accepts, and the daemon must answer 413.
  std::string huge = R"({"jsonrpc":"2.0","id":1,"method":"add","params":{"text":")";
  huge += std::string(1 << 20, 'a') + "\"}}";
  // A truncated body gives -32700, an unknown method -32601, and a wrong parameter type or an id
  // of "all" gives -32602, all with HTTP 200. Only the oversized body changes the HTTP status.
  const struct {
    std::string body;
    long status;
    int code;
  } cases[] = {
      {"{\"jsonrpc\":\"2.0\",", 200, -32700},
      {R"({"jsonrpc":"2.0","id":1,"method":"format_disk"})", 200, -32601},
      {R"({"jsonrpc":"2.0","id":1,"method":"add","params":{"text":["a"]}})", 200, -32602},
      {R"({"jsonrpc":"2.0","id":1,"method":"pause","params":{"ids":["all"]}})", 200, -32602},
      {huge, 413, -32600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    const test::HttpReply r = rpc(*d, c.body, {bearer});
    EXPECT_EQ(r.status, c.status);
    // The `false` argument keeps a body that is not JSON from throwing, so the ASSERT below
    // reports it with the body printed.
    const Json answer = Json::parse(r.body, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << r.body;
    EXPECT_EQ(answer["error"]["code"], c.code) << r.body;
  }
  // Checked after the oversized and malformed bodies, so none of them stopped the server.
  EXPECT_EQ(rpc(*d, stats, {bearer}).status, 200) << "still serving";
  EXPECT_EQ(d->stop(), 0) << d->err();
  // A clean stop takes the address file out of the run directory.
  EXPECT_FALSE(std::filesystem::exists(run_dir_ / "rpc-address"));
}

TEST_F(DaemonTest, AddedLinksArriveAndTheListOutlivesARestart) {
  const Shared open = share_generated("公开.bin", 300000);
  const Shared locked = share_generated("locked.zip", 200000, "pw9");
  const Shared big = share_generated("big.bin", 3 << 20);
  auto d = start_daemon();

  // Two lines of one file; the second carries its password after "密码:" on the same line as the
  // link.
  const std::string texts = as_utf8(open.link) + "\n" + as_utf8(locked.link) + " 密码:pw9\n";
  write_file(dir_ / "links.txt", texts);
  ProgramResult added = cli({"add", (dir_ / "links.txt").string()});
  EXPECT_EQ(added.status, 0) << added.err;
  // Each added task is printed as "ID\tNAME\n", so the names are found between a tab and a
  // newline.
  EXPECT_NE(added.out.find("\t公开.bin\n"), std::string::npos) << added.out;
  EXPECT_NE(added.out.find("\tlocked.zip\n"), std::string::npos) << added.out;
  // Waits up to 60000 ms until both tasks sit in the completed list before their hashes are
  // checked.
  ASSERT_TRUE(test::wait_until([&] { return completed_names().size() == 2; }, 60000)) << tasks().dump();
  EXPECT_EQ(sha256_file(dir_ / "公开.bin"), open.sha256);
  EXPECT_EQ(sha256_file(dir_ / "locked.zip"), locked.sha256);

  ProgramResult listed = cli({"tasks", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const Json lists = Json::parse(listed.out);
  ASSERT_EQ(lists["completed"].size(), 2u) << listed.out;
  for (const Json& t : lists["completed"]) EXPECT_EQ(t["state"], "done");
  EXPECT_TRUE(lists["downloads"].empty());

  // A transfer the server holds to a crawl, ended by SIGTERM in the middle.
  server().add_fault({"rate", "200000", "share", "/dl/", 1});
  ProgramResult more = cli({"add", "-"}, as_utf8(big.link) + "\n");
  ASSERT_EQ(more.status, 0) << more.err;
  // Waits until the first download has written some bytes, so the SIGTERM below interrupts a
  // partial transfer rather than one not yet begun.
  ASSERT_TRUE(test::wait_until([&] {
    const Json t = tasks();
    return t.contains("downloads") && !t["downloads"].empty() && t["downloads"][0]["done"].get<int64_t>() > 0;
  }, 60000));
  EXPECT_EQ(d->stop(), 0) << d->err();
  EXPECT_NE(d->err().find("ending (SIGTERM)"), std::string::npos) << d->err();
  // The bytes on disk at stop are where the next run must resume.
  const uint64_t kept = std::filesystem::file_size(dir_ / "big.bin");
  EXPECT_GT(kept, 0u);
  // Exit status 9 means no daemon keeps the list, as the last test shows for every command.
  EXPECT_EQ(cli({"tasks"}).status, 9) << "nothing runs meanwhile";

  // Clearing the log makes `gets.front()` the first download request of the restarted daemon.
  server().clear_request_log();
  auto again = start_daemon();
  ASSERT_TRUE(test::wait_until([&] { return completed_names().size() == 3; }, 60000)) << tasks().dump();
  EXPECT_EQ(sha256_file(dir_ / "big.bin"), big.sha256);
  const auto gets = share_requests("/dl/");
  ASSERT_FALSE(gets.empty());
  // If 1048576 bytes were kept, the first request must carry "bytes=1048576-".
  EXPECT_EQ(gets.front().header("Range").value_or(""), "bytes=" + std::to_string(kept) + "-") << "resumed, not begun anew";
  listed = cli({"tasks"});
  EXPECT_NE(listed.out.find("\t已完成\t100%\t"), std::string::npos) << listed.out;
  for (const char* name : {"公开.bin", "locked.zip", "big.bin"})
    EXPECT_NE(listed.out.find(std::string("\t") + name + "\n"), std::string::npos) << name;
  EXPECT_EQ(again->stop(), 0) << again->err();
}

TEST_F(DaemonTest, PauseResumeAndRemoveFromTheCommandLine) {
  const Shared big = share_generated("slow.bin", 2 << 20);
  auto d = start_daemon();
  // The rate fault has no trailing count here and stays for the whole test, keeping the transfer
  // slow enough to pause.
  server().add_fault({"rate", "100000", "share", "/dl/"});
  ProgramResult added = cli({"add", "-"}, as_utf8(big.link) + "\n");
  ASSERT_EQ(added.status, 0) << added.err;
  // The task id is the text before the first tab of the add output.
  const std::string id = added.out.substr(0, added.out.find('\t'));
  // Returns "" while no download is listed, so the waits below keep polling.
  auto state = [&] {
    const Json t = tasks();
    return t.contains("downloads") && !t["downloads"].empty() ? t["downloads"][0]["state"].get<std::string>() : "";
  };
  ASSERT_TRUE(test::wait_until([&] { return state() == "downloading"; }, 30000));
  ProgramResult paused = cli({"pause", id});
  EXPECT_EQ(paused.status, 0) << paused.err;
  EXPECT_EQ(paused.out.rfind(id + "\t已暂停\t", 0), 0u) << paused.out;
  // Read without waiting: the pause must have taken effect by the time the command exits.
  EXPECT_EQ(state(), "paused");
  EXPECT_EQ(cli({"resume"}).status, 0);
  EXPECT_TRUE(test::wait_until([&] { return state() == "downloading"; }, 30000));
  ProgramResult unknown = cli({"remove", "999"});
  // A numeric id that matches no task exits 1, a non-numeric id exits 2, and removing a real id
  // prints just that id.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no such task: 999"), std::string::npos) << unknown.err;
  EXPECT_EQ(cli({"remove", "x1"}).status, 2);
  ProgramResult removed = cli({"remove", id});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, id + "\n");
  EXPECT_TRUE(tasks()["downloads"].empty());
  EXPECT_EQ(d->stop(), 0) << d->err();
}

TEST_F(DaemonTest, OneKeeperOfARunDirectoryAndNothingRunningSaidInWords) {
  // Every command exits 9 with the same message while no daemon runs. `add -` reads the stdin line
  // and still does not add it.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"tasks"}, {"pause"}, {"resume", "3"}, {"remove", "3"}, {"add", "-"}}) {
    SCOPED_TRACE(args[0]);
    ProgramResult r = cli(args, "http://example.invalid/x.zip\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("nothing keeps the download list of " + run_dir_.path().string()), std::string::npos) << r.err;
  }
  auto d = start_daemon();
  // A second daemon on the same run directory exits 10 and names the first one's pid.
  DaemonProcess second(QUARROW_CLI_BINARY, environment(), {"--listen", "127.0.0.1:0"});
  EXPECT_EQ(second.wait_exit(), 10);
  EXPECT_NE(second.err().find("quarrow-cli daemon (pid " + std::to_string(d->pid()) + ") keeps the download list"),
            std::string::npos)
      << second.err();
  // A one-shot download still runs beside it.
  const Shared small = share_bytes("beside.txt", "one-shot bytes");
  // Uses the same `-o` directory as the daemon, which keeps running.
  ProgramResult get = cli({"get", as_utf8(small.link), "-o", dir_.path().string()});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(sha256_file(dir_ / "beside.txt"), small.sha256);
  EXPECT_EQ(d->stop(), 0);
}

}  // namespace
}  // namespace quarrow::testing
