// A download that fails says what failed in words and exits with its kind's
// status, as the manual page lists them; of several files, 1 when some
// arrived.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "core/text/codepage.h"
#include "download_support.h"
#include "run_program.h"
#include "test_certificates.h"

namespace quarrow::testing {
namespace {

class DownloadStatusTest : public DownloadTest {
 protected:
  ProgramResult cli(const std::vector<std::string>& args, const std::string& input = {},
                    std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = {{"QUARROW_DISK_HOST", disk_url()},
                                              {"QUARROW_SHARE_HOST", share_url()},
                                              {"QUARROW_RUN_DIR", run_dir_.path().string()},
                                              {"ASAN_OPTIONS", "detect_leaks=0"}};
    for (auto& [k, v] : extra) env[k] = v;
    return run_program(QUARROW_CLI_BINARY, args, env, input, 120);
  }
  // The path of a shared file's direct URL, for faults of that file only.
  static std::string path_of(const Shared& s) {
    const std::string direct = util::gbk_to_utf8(direct_url(s));
    return direct.substr(share_url().size());
  }
  std::string dir() const { return dir_.path().string(); }
};

// Each kind of failure over get (a share link) or import --download (a
// direct URL, for a host whose certificate is refused), all at once: the
// slowest waits out the 30 s a stalled transfer is given.
TEST_F(DownloadStatusTest, EachFailureKindHasItsStatus) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.ok()) << certificates.error();
  test::Emulator tls(test::Emulator::Options::with_tls(certificates.leaf(test::Leaf::self_signed)));
  struct Case {
    const char* name;
    test::Fault fault;  // on the file's direct URL
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"a cut", {"cut", "100000"}, 4, "连接中断"},
      {"a stall", {"trickle", "10"}, 5, "连接超时"},
      {"redirects without end", {"redirect_loop"}, 7, "跳转过多"},
      {"a web page instead of the file", {"error_page", "200"}, 8, "服务器返回的是网页「系统维护中」，不是文件"},
      {"an error status", {"error_page", "404"}, 1, "服务器返回错误(404)"},
      {"a refused certificate", {}, 6, "的证书被拒绝"},
  };
  std::vector<std::future<ProgramResult>> runs;
  for (const Case& c : cases) {
    const std::string name = std::string(c.name) + ".bin";
    if (c.fault.kind.empty()) {
      const std::string direct = tls.share_url() + "/dl/" + name;
      runs.push_back(std::async(std::launch::async, [this, direct, &certificates] {
        return cli({"import", "-", "--download", "-o", dir(), "--tries", "1"}, direct + "\n",
                   {{"QUARROW_CA_FILE", certificates.ca_file()}});
      }));
      continue;
    }
    Shared s = share_generated(name, 300000);
    test::Fault fault = c.fault;
    fault.host = "share";
    fault.path = path_of(s);
    server().add_fault(fault);
    const std::string link = util::gbk_to_utf8(s.link);
    // One try: what is measured is how the failure is said, not that it is tried again.
    runs.push_back(
        std::async(std::launch::async, [this, link] { return cli({"get", link, "-o", dir(), "--tries", "1"}); }));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ProgramResult r = runs[i].get();
    EXPECT_EQ(r.status, cases[i].status) << r.err;
    EXPECT_NE(r.err.find(cases[i].says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("读文件出错"), std::string::npos) << r.err;
    if (cases[i].status == 8) {
      EXPECT_FALSE(std::filesystem::exists(dir_ / (std::string(cases[i].name) + ".bin"))) << "nothing written";
    }
  }
  server().clear_faults();
}

// A server naming 2^62 bytes for a file of 2 MiB, fetched over four
// connections: the download fails in words, and no file is left.
TEST_F(DownloadStatusTest, AFileOf2To62BytesFailsInWords) {
  Shared s = share_generated("huge.bin", 2 << 20);
  server().add_fault({"claimed_size", "4611686018427387904", "share", path_of(s)});
  const ProgramResult r = cli({"get", util::gbk_to_utf8(s.link), "-c", "4", "-o", dir()});
  server().clear_faults();
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("4611686018427387904 字节"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << "no file, no record";
}

// Of two files, one arrives and one fails: 1. Of one file that fails, its kind.
TEST_F(DownloadStatusTest, SeveralFilesSomeArrived) {
  Shared good = share_bytes("good.txt", "arrives whole");
  Shared cut = share_generated("cut.bin", 300000);
  server().add_fault({"cut", "1000", "share", path_of(cut)});
  const std::string both = util::gbk_to_utf8(direct_url(good)) + "\n" + util::gbk_to_utf8(direct_url(cut)) + "\n";
  ProgramResult r = cli({"import", "-", "--download", "-o", dir(), "--tries", "1"}, both);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cut.bin 下载失败：连接中断"), std::string::npos) << r.err;
  EXPECT_EQ(sha256_file(dir_ / "good.txt"), good.sha256);

  r = cli({"import", "-", "--download", "-o", dir(), "--tries", "1"}, util::gbk_to_utf8(direct_url(cut)) + "\n");
  EXPECT_EQ(r.status, 4) << r.err;
  server().clear_faults();
  r = cli({"import", "-", "--download", "-o", dir()}, util::gbk_to_utf8(direct_url(cut)) + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sha256_file(dir_ / "cut.bin"), cut.sha256);
}

}  // namespace
}  // namespace quarrow::testing
