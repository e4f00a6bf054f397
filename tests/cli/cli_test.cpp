/*
 * Runs the command-line binary against the E2eTest server and checks its exit status, standard
 * output and standard error. The cli helper passes the fixture's environment and, once disk_host_
 * is set, points QUARROW_DISK_HOST at that host. The tests pin the statuses the binary returns: 0
 * on success, 1 when an operation fails, 2 for an unknown command or a non-numeric id, 3 without a
 * valid session, and 4 when the server cannot be reached.
 */
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "download_support.h"
#include "run_program.h"

namespace quarrow::testing {
namespace {

class CliTest : public E2eTest {
 protected:
  // Each call is a separate run of the binary, and input is written to its standard input, which
  // --password-stdin reads.
  ProgramResult cli(std::vector<std::string> args, const std::string& input = {}) {
    std::map<std::string, std::string> env = program_environment();
    if (!disk_host_.empty()) env["QUARROW_DISK_HOST"] = disk_host_;
    return run_program(QUARROW_CLI_BINARY, args, env, input);
  }
  // Empty until a test sets it; from then on it applies to every later call in that test.
  std::string disk_host_;
};

TEST_F(CliTest, ANewUsersSession) {
  std::string account;
  new_user("cli", &account, "pass1234");
  auto photos = server().create_folder(account, "照片");
  // 1536 bytes is 1.5 × 1024, which the listing prints as "1.5 KB".
  auto file = server().create_file(account, "报告.pdf", std::string(1536, 'x'));

  EXPECT_EQ(cli({"whoami"}).status, 3) << "not logged in yet";
  ProgramResult wrong = cli({"login", account, "--password-stdin"}, "nope\n");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("用户密码不正确"), std::string::npos) << wrong.err;

  ASSERT_EQ(cli({"login", account, "--password-stdin"}, "pass1234\n").status, 0);
  ProgramResult who = cli({"whoami"});
  EXPECT_EQ(who.out, account + "\n");

  ProgramResult ls = cli({"ls"});
  ASSERT_EQ(ls.status, 0) << ls.err;
  // A folder line is the id with a trailing slash, a tab, the name, and two empty tab-separated
  // fields.
  EXPECT_NE(ls.out.find(std::to_string(photos.id) + "/\t照片\t\t\n"), std::string::npos) << ls.out;
  // Sizes as the windows write them, whatever text the service gave ("1.5 K").
  EXPECT_NE(ls.out.find(std::to_string(file.id) + "\t报告.pdf\t1.5 KB\t"), std::string::npos) << ls.out;
  const ProgramResult json = cli({"ls", "--json"});
  EXPECT_EQ(json.out.rfind("[\n  {\"id\":\"", 0), 0u);
  EXPECT_NE(json.out.find("\"name\":\"报告.pdf\",\"folder\":false,\"size\":\"1.5 KB\""), std::string::npos) << json.out;

  // The parent id is given with the trailing slash that ls prints for folders, and each of the
  // names after it becomes a new folder.
  ProgramResult made = cli({"mkdir", std::to_string(photos.id) + "/", "2024 年", "假期"});
  EXPECT_EQ(made.status, 0) << made.err;
  ProgramResult inside = cli({"ls", std::to_string(photos.id)});
  EXPECT_NE(inside.out.find("\t2024 年\t"), std::string::npos) << inside.out;

  EXPECT_EQ(cli({"passwd", std::to_string(file.id), "on", "abc"}).status, 0);
  ProgramResult shared = cli({"share", std::to_string(file.id)});
  // With a password on, share prints the link and then a second line holding the password.
  EXPECT_EQ(shared.out, share_url() + "/" + file.key + "\n密码:abc\n");
  EXPECT_EQ(cli({"passwd", std::to_string(file.id), "off"}).status, 0);
  EXPECT_EQ(cli({"share", std::to_string(file.id)}).out, share_url() + "/" + file.key + "\n");

  EXPECT_EQ(cli({"describe", std::to_string(file.id), "季度 报告"}).status, 0);
  EXPECT_EQ(server().file(file.id)->des, "季度 报告");
  EXPECT_EQ(cli({"rename", std::to_string(photos.id), "Photos"}).status, 0);
  EXPECT_EQ(server().folder(photos.id)->name, "Photos");

  // 999999 names no file, so the status is 1, yet the existing file is still deleted.
  ProgramResult removed = cli({"rm", std::to_string(file.id), "999999"});
  EXPECT_EQ(removed.status, 1) << "one of the two failed";
  EXPECT_TRUE(server().file(file.id)->deleted);

  // A non-numeric id and an unknown command both give usage status 2.
  EXPECT_EQ(cli({"rm", "abc"}).status, 2);
  EXPECT_EQ(cli({"frobnicate"}).status, 2);
  EXPECT_NE(cli({"--help"}).out.find("passwd ID on|off"), std::string::npos);

  EXPECT_EQ(cli({"logout"}).status, 0);
  EXPECT_EQ(cli({"whoami"}).status, 3);
}

TEST_F(CliTest, ExpiredAndUnreachable) {
  std::string account;
  new_user("cli2", &account, "pass1234");
  ASSERT_EQ(cli({"login", account, "--password-stdin"}, "pass1234\n").status, 0);
  server().expire_sessions(account);
  ProgramResult expired = cli({"ls"});
  EXPECT_EQ(expired.status, 3);
  EXPECT_NE(expired.err.find("expired"), std::string::npos);

  // The disk host is switched to closed_port() on the loopback address, and the failed connection
  // gives status 4 with its message.
  disk_host_ = "http://127.0.0.1:" + std::to_string(closed_port());
  ProgramResult offline = cli({"ls"});
  EXPECT_EQ(offline.status, 4);
  EXPECT_NE(offline.err.find("无法连接服务器"), std::string::npos);
}

// A listing cut short by a refused page is no folder: nothing is printed as
// if it were, and the status and the words say why.
TEST_F(CliTest, LsFailsOnAListingCutShort) {
  std::string account;
  new_user("cli3", &account, "pass1234");
  // A page size of 2 with five files spreads the listing over three pages, so a fault on page 2
  // cuts it off after the first page.
  server().set_page_size(2);
  for (int i = 1; i <= 5; ++i) server().create_file(account, "cut" + std::to_string(i) + ".txt", "x");
  ASSERT_EQ(cli({"login", account, "--password-stdin"}, "pass1234\n").status, 0);
  struct Case {
    const char* name;
    test::Fault fault;
    std::vector<std::string> args;
    int status;
    std::string words;
  };
  const Case cases[] = {
      {"page 2 an expired session", {"expired_page", "2", "disk", "/doupload.php", 1}, {"ls"}, 3, "登录已过期，请重新登录。"},
      {"a folder not there", {}, {"ls", "987654321"}, 1, "文件夹不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults are cleared before each case so one case's fault cannot reach the next.
    server().clear_faults();
    if (!c.fault.kind.empty()) server().add_fault(c.fault);
    ProgramResult r = cli(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    // Output must be empty: a partial first page must not be printed as if it were the whole
    // folder.
    EXPECT_EQ(r.out, "");
  }
  server().clear_faults();
  // With no fault left, the same listing reaches the fifth file on the last page.
  ProgramResult whole = cli({"ls"});
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(whole.out.find("cut5.txt"), std::string::npos) << whole.out;
  // The page size is set back to 20 at the end.
  server().set_page_size(20);
}

}  // namespace
}  // namespace quarrow::testing
