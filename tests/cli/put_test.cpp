/*
 * Runs the put command of the CLI binary against the E2eTest server and checks what it prints, its
 * exit status and what reached the server. CliPutTest::put prepends the command name and passes
 * the disk and share hosts plus the run directory, and save_login writes a user's scrambled cookie
 * under 配置/ck in that directory so the CLI finds a saved log-in. path writes a file into files_
 * and returns its full path, which is both the argument and the start of the file's output line.
 * Each test then inspects the server's logged upload requests and stored files, so a refused file
 * shows up as a missing request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "download_support.h"
#include "e2e_fixture.h"
#include "run_program.h"
#include "core/config/config_store.h"
#include "core/config/scramble.h"
#include "upload_support.h"

namespace quarrow::testing {
namespace {

class CliPutTest : public E2eTest {
 protected:
  // The command name goes first, ahead of any files or options. ASAN_OPTIONS turns off leak
  // detection so that a leak report cannot change the exit status or stderr the tests compare.
  ProgramResult put(std::vector<std::string> args) {
    args.insert(args.begin(), "put");
    return run_program(QUARROW_CLI_BINARY, args,
                       {{"QUARROW_DISK_HOST", disk_url()},
                        {"QUARROW_SHARE_HOST", share_url()},
                        {"QUARROW_RUN_DIR", run_dir_.path().string()},
                        {"ASAN_OPTIONS", "detect_leaks=0"}});
  }
  // The saved log-in the CLI reads.
  void save_login() {
    std::string cookie = new_user("put", &account_);
    // The cookie is stored scrambled under section 配置, key ck, the same entry a CLI log-in fills.
    // Tests that skip this call run with no saved log-in.
    config::config_write("配置"_t, "ck", config::scramble_text(as_text(cookie)));
  }
  // Writing the file and returning its path keeps the expected output lines built from the same
  // string the CLI receives.
  std::string path(const std::string& name, const std::string& content) {
    write_file(files_ / name, content);
    return (files_ / name).string();
  }

  // Empty until save_login fills it with the new user's name.
  std::string account_;
  // A separate directory from the run directory, so a file that was never written, such as
  // missing.txt, still has a plain path here.
  TempDir files_;
};

TEST_F(CliPutTest, UsageAndLogIn) {
  const std::string a = path("a.txt", "x");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // No files gives 2, --folder with no value gives 2, a non-numeric folder gives 2 and an unknown
  // option gives 2; a real file with no saved log-in gives 3. Stdout stays empty in every case.
  const Case cases[] = {
      {{}, 2}, {{a, "--folder"}, 2}, {{a, "--folder", "abc"}, 2}, {{a, "--force"}, 2}, {{a}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProgramResult r = put(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Not one case may reach the upload endpoint.
  EXPECT_TRUE(upload_requests(server()).empty());
}

TEST_F(CliPutTest, OneLinePerFileAndTheExitStatus) {
  save_login();
  auto folder = server().create_folder(account_, "上传");
  const std::string report = path("报告.pdf", "%PDF"), data = path("data.bin", std::string(3000, 'd')),
                    empty = path("empty.txt", ""), missing = (files_ / "missing.txt").string();

  // --folder sits between the file arguments yet applies to all of them. The trailing "/" marks
  // the number as a folder id, and the lines follow argument order.
  ProgramResult r = put({report, missing, data, "--folder", std::to_string(folder.id) + "/", empty});
  EXPECT_EQ(r.status, 1) << "two files were refused";
  // A missing file is reported as size -1 and an empty file as size 0. Both are refused before any
  // request is sent, which gives status 1.
  EXPECT_EQ(r.out, report + "\t上传成功\n" + missing + "\t文件尺寸超出范围(-1)\n" + data + "\t上传成功\n" + empty +
                       "\t文件尺寸超出范围(0)\n");
  auto uploads = upload_requests(server());
  ASSERT_EQ(uploads.size(), 2u) << "refused files are not sent";
  for (const auto& u : uploads) EXPECT_EQ(form_field(u.body, "folder_id"), std::to_string(folder.id));
  EXPECT_EQ(find_file(server(), account_, "报告.pdf")->folder, folder.id);
  // The server lists the .bin file under a name ending in .ke, while the .pdf keeps its own name.
  // The stored size is the full 3000 bytes.
  EXPECT_EQ(find_file(server(), account_, "data.bin.ke")->size, 3000u);

  // With --json the lines become one array of objects with path, info and ok, and a clean run
  // exits 0.
  ProgramResult json = put({"--json", report});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "[\n  {\"path\":\"" + report + "\",\"info\":\"上传成功\",\"ok\":true}\n]\n");

  // The service's refusal is the file's line, and a failure.
  std::string other;
  new_user("other", &other);
  auto foreign = server().create_folder(other, "别人的");
  // The folder belongs to another user, so the refusal comes from the service, not from the CLI's
  // own checks.
  ProgramResult refused = put({report, "--folder", std::to_string(foreign.id)});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, report + "\t文件夹不存在\n");
}

// A name holding quotes reaches the service's upload check whole: the part's
// filename writes them as browsers do (%22) instead of ending at the first.
TEST_F(CliPutTest, ANameWithQuotesArrivesWhole) {
  save_login();
  const std::string bytes = "said \"hi\"";
  const std::string file = path("say \"hi\".txt", bytes);
  ProgramResult r = put({file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, file + "\t上传成功\n");
  auto uploads = upload_requests(server());
  ASSERT_EQ(uploads.size(), 1u);
  // The escaped name is followed directly by CRLF, which shows the header ends after the whole
  // name.
  EXPECT_NE(uploads[0].body.find("filename=\"say %22hi%22.txt\"\r\n"), std::string::npos);
  EXPECT_EQ(form_field(uploads[0].body, "name"), "say \"hi\".txt") << "the name field keeps it as it is";
  auto stored = find_file(server(), account_, "say \"hi\".txt");
  ASSERT_TRUE(stored);
  EXPECT_EQ(sha256_file(stored->path), sha256_of(bytes));
}

}  // namespace
}  // namespace quarrow::testing

namespace quarrow::testing {
namespace {

TEST_F(CliPutTest, LimitRateHoldsForTheBytesSent) {
  save_login();
  // 2 << 20 is 2 MiB of data.
  const std::string big = path("big.zip", std::string(2 << 20, 'u'));
  const auto start = std::chrono::steady_clock::now();
  ProgramResult r = put({big, "--limit-rate", "1M"});
  // At 1 MiB/s the expected time is 2 s, so the ratio is the elapsed time divided by 2. The bounds
  // below accept 1.7 s to 4 s.
  const double ratio = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 2.0;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GE(ratio, 0.85) << "2 MiB at 1 MiB/s";
  EXPECT_LE(ratio, 2.0);
  const std::vector<test::LoggedRequest> uploads = upload_requests(server());
  ASSERT_EQ(uploads.size(), 1u);
  // The request body must be larger than the file, because the multipart framing adds its own
  // bytes around the content.
  EXPECT_GT(uploads[0].body_size, 2u << 20);
  const auto stored = server().files();
  const auto it = std::find_if(stored.begin(), stored.end(), [](const test::FileInfo& f) { return f.name == "big.zip"; });
  ASSERT_NE(it, stored.end());
  EXPECT_EQ(sha256_file(it->path), sha256_of(std::string(2 << 20, 'u')));
}

}  // namespace
}  // namespace quarrow::testing
