// An answer is judged before a byte of it is written: an error page is never
// saved as the file, and a size the save folder cannot hold fails in words.
// Sizes, offsets and delays read from answers meet checked arithmetic.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/download/answer_checks.h"
#include "core/download/byte_ranges.h"
#include "core/download/http_answer.h"
#include "core/download/partial_file.h"
#include "core/download/progress.h"
#include "core/download/ranged_download.h"
#include "core/text/codepage.h"
#include "download_support.h"
#include "engine_run.h"

namespace quarrow::testing {
namespace {

using namespace download;
constexpr int64_t kMiB = 1 << 20;
constexpr int64_t k2To62 = int64_t{1} << 62;

TEST(AnswerChecks, AnnouncedSizesKeepTheirRounding) {
  struct Case {
    const char* text;
    bool sized;
    int64_t inside, outside;  // a byte count the text may stand for, and one it may not
  };
  const Case cases[] = {
      {"3.0 M", true, 3 * kMiB, 41},
      {"3.0 M", true, 3000000, 3300000},  // 1000 or 1024 a unit; the last digit either way
      {"532 B", true, 532, 533},
      {"1.2 K", true, 1300, 1400},
      {"1.13 MB", true, 1184891, 1200000},
      {"2.0 G", true, 2 * 1024 * kMiB, 41},
      {"1024 TB", true, 1024 * 1024 * 1024 * kMiB, 41},
      {"  7 KB ", true, 7 * 1024, 9 * 1024},
      {"等待计算", false, 0, 0},
      {"未知", false, 0, 0},
      {"", false, 0, 0},
      {"3.0", false, 0, 0},
      {"M", false, 0, 0},
      {"1.2.3 M", false, 0, 0},
      {"99999999999999999999999 TB", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(util::gbk_to_utf8(Text::from_utf8(c.text)));
    const std::optional<SizeBounds> b = announced_size(Text::from_utf8(c.text));
    ASSERT_EQ(b.has_value(), c.sized);
    if (!b) continue;
    EXPECT_TRUE(b->contains(c.inside));
    EXPECT_FALSE(b->contains(c.outside));
  }
}

TEST(AnswerChecks, PageTitlesAndWebPageNames) {
  EXPECT_EQ(page_title("<html><head><title>系统维护中</title></head>"), Text::from_utf8("系统维护中"));
  EXPECT_EQ(page_title("<HTML><TITLE lang=zh>\n  503   Service\tUnavailable </TITLE>"), "503 Service Unavailable");
  EXPECT_EQ(page_title("<title>a &amp; b</title>"), "a & b");
  EXPECT_EQ(page_title("<title>\x1b[31mred</title>"), "[31mred") << "no control character";
  EXPECT_EQ(page_title("<html><body>no title</body></html>"), "");
  EXPECT_EQ(page_title("<title>never closed"), "");
  EXPECT_EQ(util::gbk_to_utf16(page_title("<title>" + std::string(200, 'x') + "</title>")).size(), 61u);
  for (const char* name : {"a.html", "b.HTM", "index.php", "c.aspx"}) EXPECT_TRUE(names_web_page(Text::from_bytes(name))) << name;
  for (const char* name : {"big.zip", "html", "a.html.zip", "README"}) EXPECT_FALSE(names_web_page(Text::from_bytes(name))) << name;
}

// What a server names is counted without overflow: a Retry-After of 2^62
// seconds, ranges of a 2^62-byte file shared out, a Content-Range ending at
// the largest count, a speed of 2^62 bytes in a millisecond.
TEST(AnswerChecks, CountsFromAnswersNeverOverflow) {
  EXPECT_EQ(retry_delay_ms({"Retry-After: 4611686018427387904"}), 2000);
  EXPECT_EQ(retry_delay_ms({"Retry-After: 1"}), 1000);
  EXPECT_EQ(retry_delay_ms({"Retry-After: soon"}), 500);
  const std::vector<ByteRange> pieces = split_evenly({{0, k2To62}}, 8, kMiB, kMiB);
  ASSERT_EQ(pieces.size(), 8u);
  EXPECT_EQ(pieces.front().first, 0);
  EXPECT_EQ(pieces.back().end, k2To62);
  EXPECT_EQ(byte_count(pieces), k2To62);
  const std::vector<ByteRange> all = split_evenly({{0, INT64_MAX}}, 8, kMiB, INT64_MAX);
  EXPECT_EQ(byte_count(all), INT64_MAX);
  EXPECT_FALSE(parse_content_range("bytes 0-9223372036854775807/*"));
  EXPECT_FALSE(checked_sum(INT64_MAX, 1));
  EXPECT_FALSE(checked_sum(k2To62, k2To62));
  EXPECT_EQ(checked_sum(k2To62, 5), k2To62 + 5);
  EXPECT_FALSE(speed_text(k2To62, 1).empty());
}

class AnswerChecksTest : public DownloadTest {
 protected:
  // The task run to its end over that many connections: what it came to.
  Task run(const Task& task, int connections = 1) {
    EngineRun run(test_engine_options(1, connections));
    EXPECT_TRUE(run.run({task}));
    return !run.completed().empty() ? run.completed().front() : run.downloads().at(0);
  }
  // The files of the save folder, records included.
  std::vector<std::string> saved() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    return names;
  }
};

// A maintenance page answered with 200 for a 3 MiB file: refused with its
// title, nothing written, over one connection and four, from a share link
// (its page announces "3.0 M") and from a bare direct URL (no size, a name
// that is no web page's). The same page for a name that is a web page's is
// what was asked for.
TEST_F(AnswerChecksTest, AnErrorPageIsNeverTheFile) {
  Shared s = share_generated("big.zip", 3 * kMiB);
  const Text direct = direct_url(s);
  const Text refused = failure::web_page(Text::from_utf8("系统维护中"));
  struct Case {
    const char* name;
    Task task;
    int connections;
  };
  const Case cases[] = {
      {"share link", share_task("big.zip", s.link, dir_.text()), 1},
      {"share link, 4 connections", share_task("big.zip", s.link, dir_.text()), 4},
      {"direct URL", direct_task("big.zip", direct, dir_.text()), 1},
      {"direct URL, 4 connections", direct_task("big.zip", direct, dir_.text()), 4},
  };
  server().add_fault({"error_page", "200", "share", "/dl/"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Task t = run(c.task, c.connections);
    EXPECT_EQ(t.state, TaskState::failed) << "the task stays in the list";
    EXPECT_EQ(t.reason, refused);
    EXPECT_EQ(t.failure, FailureKind::not_understood);
    EXPECT_EQ(t.tries, 1) << "a page instead of the file is not tried again";
    EXPECT_EQ(saved(), std::vector<std::string>{}) << "nothing written";
  }
  const Task page = run(direct_task("notice.html", direct, dir_.text()));
  EXPECT_EQ(page.state, TaskState::done);
  EXPECT_EQ(sha256_file(dir_ / "notice.html"),
            sha256_of("<html><head><title>系统维护中</title></head><body>请稍后再试</body></html>"));
}

// Answers a server labels or sizes wrongly: a file of the announced size is
// taken whatever its Content-Type; one far from it is not, with or without a
// title to name.
TEST_F(AnswerChecksTest, TheAnnouncedSizeDecides) {
  const std::string ten = "0123456789";
  struct Case {
    const char* name;
    const char* size_text;
    std::string answer;
    Text result;
  };
  const Case cases[] = {
      {"the announced size, labelled as a page", "10 B",
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10\r\n\r\n" + ten, "ok"},
      {"another size, no page", "3.0 M",
       "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 10\r\n\r\n" + ten,
       failure::other_size(10, "3.0 M")},
      {"another size, a page", "3.0 M",
       "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 29\r\n\r\n<title>Access denied</title>x",
       failure::web_page("Access denied")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_ / "f.zip");
    CannedServer canned(c.answer);
    TransferOptions o;
    std::atomic<int> busy{1};
    o.busy = &busy;
    o.announced = Text::from_utf8(c.size_text);
    EXPECT_EQ(ranged_download(as_text(canned.url()), dir_.text() + "f.zip", nullptr, 0, false, o), c.result);
    EXPECT_EQ(sha256_file(dir_ / "f.zip"), c.result == "ok" ? sha256_of(ten) : "");
  }
}

// A server naming a file of 2^62 bytes (with no size announced to tell it from
// the file), over four connections and one, and a
// resume whose answer names a length no disk holds: each fails in words before
// anything is written.
TEST_F(AnswerChecksTest, ASizeNoDiskHoldsFailsInWords) {
  Shared s = share_generated("huge.bin", 2 * kMiB);
  const Text direct = direct_url(s);
  server().add_fault({"claimed_size", std::to_string(k2To62), "share", "/dl/"});
  for (int connections : {4, 1}) {
    SCOPED_TRACE(connections);
    const Task t = run(direct_task("huge.bin", direct, dir_.text()), connections);
    ASSERT_EQ(t.state, TaskState::failed);
    const std::string why = util::gbk_to_utf8(t.reason);
    EXPECT_NE(why.find("磁盘空间不足"), std::string::npos) << why;
    EXPECT_NE(why.find(std::to_string(k2To62) + " 字节"), std::string::npos) << why;
    EXPECT_EQ(saved(), std::vector<std::string>{}) << "nothing written";
  }
  write_file(dir_ / "part.bin", "0123456789");
  CannedServer canned("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-9223372036854775806/*\r\n"
                      "Content-Length: 9223372036854775797\r\n\r\nabc");
  TransferOptions o;
  std::atomic<int> busy{1};
  o.busy = &busy;
  const Text result = ranged_download(as_text(canned.url()), dir_.text() + "part.bin", nullptr, 10, true, o);
  EXPECT_NE(util::gbk_to_utf8(result).find("磁盘空间不足"), std::string::npos) << util::gbk_to_utf8(result);
  EXPECT_EQ(sha256_file(dir_ / "part.bin"), sha256_of("0123456789"));
}

}  // namespace
}  // namespace quarrow::testing
