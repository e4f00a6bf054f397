// What goes wrong is said in words, with an exit status per kind: a refused
// certificate (with its problem and host), an answer that is not a listing, a
// server that trickles; and what the service names things cannot drive the
// terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>

#include "download_support.h"
#include "e2e_fixture.h"
#include "run_program.h"
#include "test_certificates.h"

namespace quarrow::testing {
namespace {

class FailureKindsTest : public E2eTest {
 protected:
  ProgramResult cli(std::vector<std::string> args, const std::string& input = {},
                    std::map<std::string, std::string> extra = {}, int timeout_seconds = 60) {
    std::map<std::string, std::string> env = program_environment();
    for (auto& [k, v] : extra) env[k] = v;
    return run_program(QUARROW_CLI_BINARY, args, env, input, timeout_seconds);
  }
  std::string logged_in_account() {
    std::string account;
    new_user("kinds", &account, "pw-kinds");
    EXPECT_EQ(cli({"login", account, "--password-stdin"}, "pw-kinds\n").status, 0);
    return account;
  }
};

TEST_F(FailureKindsTest, ARefusedCertificateIsNamedWithItsHost) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.ok()) << certificates.error();
  struct Case {
    test::Leaf leaf;
    const char* problem;
  };
  const Case cases[] = {{test::Leaf::self_signed, "self-signed"},
                        {test::Leaf::expired, "expired"},
                        {test::Leaf::wrong_name, "127.0.0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(test::leaf_name(c.leaf));
    test::Emulator tls(test::Emulator::Options::with_tls(certificates.leaf(c.leaf)));
    tls.create_account("tls", "secret123");
    const ProgramResult r = cli({"login", "tls", "--password-stdin"}, "secret123\n",
                                {{"QUARROW_DISK_HOST", tls.disk_url()},
                                 {"QUARROW_SHARE_HOST", tls.share_url()},
                                 {"QUARROW_CA_FILE", certificates.ca_file()}});
    EXPECT_EQ(r.status, 6) << r.err;
    EXPECT_NE(r.err.find("certificate refused for 127.0.0.1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("无法连接服务器"), std::string::npos) << "not an outage: " << r.err;
  }
}

TEST_F(FailureKindsTest, AnAnswerThatIsNotAListingIsNotAnEmptyFolder) {
  logged_in_account();
  server().add_fault({"html_answer", "200", "disk", "/doupload.php"});
  const ProgramResult r = cli({"ls"});
  // Nor is it a refusal of a delete: every target says so, and the status is the same.
  const ProgramResult removed = cli({"rm", "123", "456/"});
  server().clear_faults();
  EXPECT_EQ(r.status, 8) << r.err;
  EXPECT_NE(r.err.find("not understood"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "") << "no listing printed";
  EXPECT_EQ(removed.status, 8) << removed.err;
  EXPECT_NE(removed.err.find("123: answer not understood"), std::string::npos) << removed.err;
  EXPECT_NE(removed.err.find("456/: answer not understood"), std::string::npos) << removed.err;
}

// The file list's pages are asked for on threads of their own: what went
// wrong there is said as it would be for the folder page.
TEST_F(FailureKindsTest, AFileListThatGetsNoAnswerSaysWhy) {
  logged_in_account();
  server().add_fault({"redirect_loop", "", "disk", "/doupload.php"});
  const ProgramResult r = cli({"ls"});
  server().clear_faults();
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_NE(r.err.find("redirect"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("无法连接服务器"), std::string::npos) << "not an outage: " << r.err;
  EXPECT_EQ(r.out, "") << "no listing printed";
}

// A listing answer of 60 MiB (under the 64 MiB an answer may have) is read
// at a few times its size: its page is parsed once and let go of, and the list
// is written piece by piece. A sanitized debug build takes minutes over that
// and twice the memory: there the answer is 8 MiB.
TEST_F(FailureKindsTest, ALargeListingCostsAFewTimesItsSize) {
  const std::string account = logged_in_account();
  server().create_file(account, "real.zip", "x");
#ifdef QUARROW_SLOW_BUILD
  constexpr long kAnswerBytes = 8L << 20;
  constexpr size_t kLeastRows = 50000;
#else
  constexpr long kAnswerBytes = 60L << 20;
  constexpr size_t kLeastRows = 380000;
#endif
  server().add_fault({"big_listing", std::to_string(kAnswerBytes), "disk", "/doupload.php", 1});
  // The sanitizer's quarantine keeps freed memory for a while: not what the program holds.
  // A deadline for a loaded machine: the figure here is the memory, not the time.
  const ProgramResult r = cli({"ls"}, {}, {{"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0"}}, 300);
  server().clear_faults();
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 500);
  const size_t rows = static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
  EXPECT_GT(rows, kLeastRows) << "every entry of the answer is listed";
  EXPECT_NE(r.out.find("real.zip"), std::string::npos);
  EXPECT_LT(r.peak_kib, 300L * 1024) << "peak " << r.peak_kib / 1024 << " MiB for a " << (kAnswerBytes >> 20)
                                     << " MiB answer";
  std::printf("ls of a %ld MiB listing: peak %ld MiB, %zu rows\n", kAnswerBytes >> 20, r.peak_kib / 1024, rows);
}

// 10 bytes a second: under the 1 KB/s a transfer must keep up for 30 s. Both
// commands end as timed out instead of waiting for ever.
TEST_F(FailureKindsTest, AServerThatTricklesTimesOut) {
  const std::string account = logged_in_account();
  const test::FileInfo file = server().create_file(account, "trickle.bin", std::string(4096, 't'));
  const std::string link = share_url() + "/" + file.key;
  server().add_fault({"trickle", "10", "any"});
  auto whoami = std::async(std::launch::async, [&] { return cli({"whoami"}); });
  auto get = std::async(std::launch::async,
                        [&] { return cli({"get", link, "-o", run_dir_.path().string(), "--tries", "1"}); });
  const ProgramResult who = whoami.get(), got = get.get();
  server().clear_faults();
  for (const ProgramResult* r : {&who, &got}) {
    EXPECT_EQ(r->status, 5) << r->err;
    EXPECT_NE(r->err.find("timed out"), std::string::npos) << r->err;
  }
}

TEST_F(FailureKindsTest, NamesCannotDriveTheTerminal) {
  const std::string account = logged_in_account();
  const std::string hostile = "a\x1b[2Jb\r\nc\td\xe2\x80\xaegpj.exe";  // ESC, CR LF, TAB, U+202E
  server().create_file(account, hostile, "x");
  server().create_file(account, "z\\e.txt", "x");  // a backslash is no ESC
  const ProgramResult ls = cli({"ls"});
  ASSERT_EQ(ls.status, 0) << ls.err;
  EXPECT_NE(ls.out.find("a\\e[2Jb\\r\\nc\\td\\u202egpj.exe\t"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("z\\\\e.txt\t"), std::string::npos) << ls.out;
  EXPECT_EQ(ls.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(ls.out.find("\xe2\x80\xae"), std::string::npos);
  // One line per entry: nothing breaks the tab-separated columns.
  EXPECT_EQ(std::count(ls.out.begin(), ls.out.end(), '\n'), 2);
  // --json keeps the name exact.
  const ProgramResult json = cli({"ls", "--json"});
  EXPECT_NE(json.out.find("a\\u001b[2Jb\\r\\nc\\td\xe2\x80\xaegpj.exe"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace quarrow::testing
