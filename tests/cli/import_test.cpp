// quarrow-cli import as a user runs it: a separate process pointed at the emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "json_value.h"
#include "run_program.h"
#include "core/config/config_store.h"
#include "core/state/login_state.h"
#include "share_support.h"

namespace quarrow::testing {
namespace {

// Runs the CLI through run_program with "import" prepended and the emulator's endpoints in its
// environment; downloads go to save_dir_, input files to io_.
class CliImportTest : public ShareTest {
 protected:
  // Runs that need the global --json flag before the subcommand call run_program directly instead.
  ProgramResult cli(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> all = {"import"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(QUARROW_CLI_BINARY, all,
                       {{"QUARROW_DISK_HOST", disk_url()},
                        {"QUARROW_SHARE_HOST", share_url()},
                        {"QUARROW_RUN_DIR", run_dir_.path().string()}},
                       input);
  }
  std::string dir() const { return save_dir_.path().string(); }

  TempDir save_dir_;
  TempDir io_;
};

TEST_F(CliImportTest, PrintsTheCandidates) {
  test::FileInfo single = share_file("单个.txt", "single");
  test::FolderInfo folder = server().create_folder(account(), "cli folder");
  test::FileInfo f1 = share_file("x.bin.ke", "xx", {}, folder.id);
  test::FileInfo locked = share_file("locked.txt", "locked", "p1");
  // Blank lines, a password line after the locked link, and a plain URL with a query string are
  // mixed in, as pasted text would be.
  const std::string texts = link_of(single) + "\n" + link_of(folder) + "\n\n" + link_of(locked) + "\n密码:p1\n" +
                            share_url() + "/pub/plain.iso?x=1\n";
  // The file starts with a UTF-8 byte-order mark, which must not end up in the first name.
  write_file(io_ / "links.txt", "\xEF\xBB\xBF" + texts);

  // Names follow the desktop's "智能处理ke扩展名" setting.
  config::config_write("下载设置"_t, "选择框_智能处理ke扩展名"_t, "真"_t);
  ProgramResult r = cli({(io_ / "links.txt").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string http = "http://" + share_url().substr(7) + "/";
  // One tab-separated row per candidate: name, size, link, password, direct URL. With the setting
  // on, the folder entry's ".ke" is dropped, and the plain URL has an unknown size and empty link
  // and password.
  EXPECT_EQ(r.out, "单个.txt\t6 B\t" + link_of(single) + "\t\t" + direct_of(single) + "\n" +
                       "x.bin\t2 B\t" + http + f1.key + "\t\t" + direct_of(f1) + "\n" +
                       "locked.txt\t6 B\t" + link_of(locked) + "\tp1\t" + direct_of(locked, "p1") + "\n" +
                       "plain.iso\t未知\t\t\t" + share_url() + "/pub/plain.iso?x=1\n");

  // With the setting off, the JSON below keeps the full name and reports ".ke" as the type.
  config::config_write("下载设置"_t, "选择框_智能处理ke扩展名"_t, "假"_t);
  r = run_program(QUARROW_CLI_BINARY, {"--json", "import", "-"},
                  {{"QUARROW_DISK_HOST", disk_url()},
                   {"QUARROW_SHARE_HOST", share_url()},
                   {"QUARROW_RUN_DIR", run_dir_.path().string()}},
                  texts);
  ASSERT_EQ(r.status, 0) << r.err;
  auto json = test::JsonValue::parse(r.out);
  ASSERT_TRUE(json.has_value()) << r.out;
  const auto& candidates = (*json)["candidates"];
  // Four candidates: the folder link yields its single file.
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[1]["name"].str(), "x.bin.ke");
  EXPECT_EQ(candidates[1]["type"].str(), ".ke");
  EXPECT_EQ(candidates[2]["password"].str(), "p1");
  EXPECT_EQ(candidates[3]["size"].str(), "未知");
  // Without --download the JSON has no "saved" key.
  EXPECT_FALSE(json->has("saved"));
}

TEST_F(CliImportTest, DownloadsEveryCandidate) {
  const std::string a_bytes = test::generated_bytes(test::Pattern::dense, 0, 300000);
  test::FileInfo a = share_file("甲.bin", a_bytes, "pw");
  test::FolderInfo folder = server().create_folder(account(), "dl folder");
  test::FileInfo b = share_file("b.txt", "folder entry bytes", {}, folder.id);
  test::FileInfo c = share_file("c.dat", std::string(5000, 'c'));
  // The third entry is already a direct URL, not a share link.
  const std::string texts = link_of(a) + "\n密码:pw\n" + link_of(folder) + "\n" + direct_of(c) + "\n";

  server().clear_request_log();
  ProgramResult r = cli({"-", "--download", "-o", dir()}, texts);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected_paths = dir() + "/甲.bin\n" + dir() + "/b.txt\n" + dir() + "/c.dat\n";
  // Only the tail of stdout is checked: the three saved paths in input order.
  EXPECT_TRUE(r.out.ends_with(expected_paths)) << r.out;
  EXPECT_EQ(sha256_file(save_dir_ / "甲.bin"), sha256_of(a_bytes));
  EXPECT_EQ(sha256_file(save_dir_ / "b.txt"), sha256_of("folder entry bytes"));
  EXPECT_EQ(sha256_file(save_dir_ / "c.dat"), sha256_of(std::string(5000, 'c')));
  // The direct URLs the listing found are fetched at once: each share page is asked once.
  EXPECT_EQ(share_requests("/" + a.key).size(), 1u);
  EXPECT_EQ(share_requests("/dl/").size(), 3u + 1u);  // the header read of the direct URL, then three transfers
}

TEST_F(CliImportTest, DownloadsOverSeveralConnections) {
  // 5 << 20 is 5242880 bytes.
  const uint64_t size = 5 << 20;
  const std::string bytes = test::generated_bytes(test::Pattern::dense, 0, size);
  test::FileInfo f = share_file("多段.bin", bytes);
  // With -c, and without it when the desktop's "分段下载" says 3.
  for (bool from_setting : {false, true}) {
    SCOPED_TRACE(from_setting ? "the desktop's setting" : "-c 3");
    // Removed so the second pass downloads again instead of skipping a file that arrived.
    std::filesystem::remove(save_dir_ / "多段.bin");
    if (from_setting) ASSERT_TRUE(config::config_write("下载设置"_t, "编辑框_分段下载"_t, "3"));
    server().clear_request_log();
    server().settled_stats();  // the bodies still under way end first
    server().reset_stats();
    std::vector<std::string> args = {"-", "--download", "-o", dir()};
    if (!from_setting) args.insert(args.end(), {"-c", "3"});
    ProgramResult r = cli(args, link_of(f) + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with(dir() + "/多段.bin\n")) << r.out;
    std::vector<std::string> ranges;
    for (const auto& req : share_requests("/dl/"))
      if (auto range = req.header("Range")) ranges.push_back(*range);
    std::sort(ranges.begin(), ranges.end());
    // Four ranges cover 0 to 5242879 once each: 1048576 + 699050 + 1747627 + 1747627 = 5242880.
    // Sorting them as strings happens to give this order.
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-1048575", "bytes=1048576-1747625", "bytes=1747626-3495252",
                                                "bytes=3495253-5242879"}));
    // The total sent equals the file size, so no range overlapped.
    EXPECT_EQ(server().settled_stats().file_bytes_sent, size);
    EXPECT_EQ(sha256_file(save_dir_ / "多段.bin"), sha256_of(bytes));
  }
}

TEST_F(CliImportTest, FailuresAndWrongUsage) {
  test::FileInfo ok = share_file("fine.txt", "fine");
  test::FileInfo locked = share_file("locked.txt", "l", "right");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  };
  // -o and -c are usage errors without --download; an unreadable input file gives status 1. In the
  // mixed case the password follows the link on the same line.
  const Case cases[] = {
      {"no source", {}, {}, 2, "usage: quarrow-cli import"},
      {"-o without --download", {"-", "-o", dir()}, {}, 2, "usage: quarrow-cli import"},
      {"two sources", {"a", "b"}, {}, 2, "usage: quarrow-cli import"},
      {"-c without --download", {"-", "-c", "2"}, {}, 2, "usage: quarrow-cli import"},
      {"nine connections", {"-", "--download", "-c", "9", "-o", dir()}, {}, 2, "connections per file are 1 to 8"},
      {"unreadable file", {(io_ / "missing.txt").string()}, {}, 1, "cannot read"},
      {"a dead link among good ones", {"-", "--download", "-o", dir()},
       link_of(ok) + "\n" + link_of(locked) + "密码:wrong\n", 1, link_of(locked) + ": 密码不正确\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = cli(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err << "\nwanted: " << c.err;
  }
  // The good link of the mixed case was still downloaded.
  EXPECT_EQ(sha256_file(save_dir_ / "fine.txt"), sha256_of("fine"));
  EXPECT_FALSE(std::filesystem::exists(save_dir_ / "locked.txt"));

  // Empty input: nothing found, nothing to do.
  ProgramResult r = cli({"-", "--download", "-o", dir()}, "\n\n");
  // Input of only blank lines finds nothing, which is not a failure.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

// Links that give no file: the good ones are printed (and fetched) as ever,
// each failed one is named on stderr with the reason, and the status says so.
TEST_F(CliImportTest, FailedLinksOnStderr) {
  test::FileInfo good = share_file("好.txt", "good");
  test::FileInfo locked = share_file("locked.txt", "l", "right");
  const std::string dead = share_url() + "/inosuchshare";
  // The dead link is wrapped in punctuation, and a labelled password follows a link on the same
  // line; both must be picked out of the text.
  const std::string texts = "链接：" + dead + "。\n" + link_of(good) + "\n" + link_of(locked) + " 提取码：wrong\n";

  ProgramResult r = cli({"-"}, texts);
  // Status 1 because some links failed, even though one succeeded.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "好.txt\t4 B\t" + link_of(good) + "\t\t" + direct_of(good) + "\n");
  // One stderr line per failed link, in input order, each with its reason.
  EXPECT_EQ(r.err, dead + ": 链接已失效\n" + link_of(locked) + ": 密码不正确\n");

  r = run_program(QUARROW_CLI_BINARY, {"--json", "import", "-"},
                  {{"QUARROW_DISK_HOST", disk_url()},
                   {"QUARROW_SHARE_HOST", share_url()},
                   {"QUARROW_RUN_DIR", run_dir_.path().string()}},
                  texts);
  EXPECT_EQ(r.status, 1);
  auto json = test::JsonValue::parse(r.out);
  ASSERT_TRUE(json.has_value()) << r.out;
  // The JSON lists one candidate and the two failures separately, in input order.
  EXPECT_EQ((*json)["candidates"].size(), 1u);
  const auto& failures = (*json)["failures"];
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0]["link"].str(), dead);
  EXPECT_EQ(failures[0]["reason"].str(), "链接已失效");
  EXPECT_EQ(failures[1]["password"].str(), "wrong");
  EXPECT_EQ(failures[1]["reason"].str(), "密码不正确");

  r = cli({"-", "--download", "-o", dir()}, texts);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with(dir() + "/好.txt\n")) << r.out;
  EXPECT_EQ(sha256_file(save_dir_ / "好.txt"), sha256_of("good"));
  EXPECT_FALSE(std::filesystem::exists(save_dir_ / "locked.txt"));

  // A share host that does not answer: status 4.
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
  // A host that does not answer gives status 4 and nothing on stdout.
  r = run_program(QUARROW_CLI_BINARY, {"import", "-"},
                  {{"QUARROW_DISK_HOST", disk_url()},
                   {"QUARROW_SHARE_HOST", closed},
                   {"QUARROW_RUN_DIR", run_dir_.path().string()}},
                  closed + "/iabc\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, closed + "/iabc: 无法连接服务器\n");
}

// The program's own share texts, as "quarrow-cli share" prints them and as
// the desktop copies them, import back to their files.
TEST_F(CliImportTest, OwnShareTextsImportBack) {
  std::string owner;
  const std::string cookie = new_user("cliown", &owner, "pass1234");
  // Sets the cookie in this process's own state; the CLI logs in separately below.
  state::set_cookie_text(as_text(cookie));
  test::FileInfo file = server().create_file(owner, "加密.bin", "locked");
  server().set_file_password(file.id, true, "k9");
  test::FileInfo open_file = server().create_file(owner, "公开.txt", "open");
  test::FolderInfo folder = server().create_folder(owner, "加密文件夹");
  server().create_file(owner, "乙.txt", "bb", folder.id);
  server().create_file(owner, "丙.txt", "ccc", folder.id);
  server().set_folder_password(folder.id, true, "9999");
  test::FolderInfo open_folder = server().create_folder(owner, "公开文件夹");
  server().create_file(owner, "甲.txt", "a", open_folder.id);

  const std::map<std::string, std::string> env = {{"QUARROW_DISK_HOST", disk_url()},
                                                   {"QUARROW_SHARE_HOST", share_url()},
                                                   {"QUARROW_RUN_DIR", run_dir_.path().string()}};
  ASSERT_EQ(run_program(QUARROW_CLI_BINARY, {"login", owner, "--password-stdin"}, env, "pass1234\n").status, 0);
  struct Case {
    int64_t id;
    bool folder;
    std::vector<std::string> names;
  };
  // A file and a folder, each with and without a password.
  const Case cases[] = {{file.id, false, {"加密.bin"}},
                        {open_file.id, false, {"公开.txt"}},
                        {folder.id, true, {"乙.txt", "丙.txt"}},
                        {open_folder.id, true, {"甲.txt"}}};
  for (const Case& c : cases) {
    // The texts to import: those from own_share_texts plus what "quarrow-cli share" prints.
    std::vector<std::string> texts = own_share_texts(c.id, c.folder);
    // A folder id takes a trailing "/", as get --id does.
    const std::string id = std::to_string(c.id) + (c.folder ? "/" : "");
    ProgramResult shared = run_program(QUARROW_CLI_BINARY, {"share", id}, env);
    ASSERT_EQ(shared.status, 0) << shared.err;
    texts.push_back(shared.out);
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      ProgramResult r = cli({"-"}, text);
      EXPECT_EQ(r.status, 0) << r.err;
      std::vector<std::string> names;
      // Takes each line's text up to its first tab, the name column. For "a\t1 B\t...\n" it takes
      // "a"; a line without a tab would take the rest of the output.
      for (size_t at = 0; at < r.out.size();) {
        const size_t end = r.out.find('\n', at);
        names.push_back(r.out.substr(at, r.out.find('\t', at) - at));
        at = end == std::string::npos ? r.out.size() : end + 1;
      }
      // Every file of the share comes back by name, in order.
      EXPECT_EQ(names, c.names) << r.out;
    }
  }
}

}  // namespace
}  // namespace quarrow::testing
