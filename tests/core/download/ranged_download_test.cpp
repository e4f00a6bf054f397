// ranged_download against quarrow-server and its faults: what reaches the file,
// what goes on the wire, and what is reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "core/download/ranged_download.h"
#include "download_support.h"
#include "core/text/codepage.h"

namespace quarrow::testing {
namespace {

using download::ranged_download;
using download::TransferOptions;
namespace failure = download::failure;

// Holds the four arguments of one progress callback, so a test can check the whole sequence after
// the call returns.
struct Report {
  int64_t total, position, elapsed, new_bytes;
};

// Every test downloads the one generated share onto `dir_/data.bin` through `run()`, then checks
// the file's hash, the logged requests and the reports.
class RangedDownloadTest : public DownloadTest {
 protected:
  // 3 MiB plus 17 bytes (3145745), so the size is not a whole number of MiB.
  static constexpr uint64_t kSize = 3 * 1024 * 1024 + 17;

  // Shares the file first and only then clears the log and zeroes the stats. The sharing traffic
  // and any body from an earlier test are then left out of this test's request counts and
  // `file_bytes_sent`.
  void SetUp() override {
    DownloadTest::SetUp();
    shared_ = share_generated("data.bin", kSize);
    url_ = direct_url(shared_);
    server().clear_request_log();
    server().settled_stats();  // the bodies still under way end first
    server().reset_stats();
  }

  // Clears the reports first, so `reports_` afterwards holds only this call's progress callbacks.
  // It downloads `url_` onto `target()` from `offset`, and the returned text is compared with "ok"
  // or a `failure::` text.
  Text run(int64_t offset, bool resume, const TransferOptions& options = {}) {
    reports_.clear();
    return ranged_download(
        url_, target(), [this](int64_t t, int64_t p, int64_t e, int64_t n) { reports_.push_back({t, p, e, n}); },
        offset, resume, options);
  }
  // `target()` and `path()` name the same file. The `Text` form goes to `ranged_download`, and the
  // `std::filesystem::path` form is for the test's own checks of size, hash and existence.
  Text target() const { return dir_.text() + "data.bin"; }
  std::filesystem::path path() const { return dir_ / "data.bin"; }
  // These are the bytes the shared file holds from offset `from`. A local partial built from them
  // matches the share, so a resumed file hashes to `shared_.sha256` only if the rest is appended
  // exactly behind it.
  static std::string bytes(uint64_t from, uint64_t count) {
    return test::generated_bytes(test::Pattern::dense, from, count);
  }
  // Only the file transfers under /dl/ are counted. Per-test counts stay exact because `SetUp`
  // cleared the log after sharing.
  std::vector<test::LoggedRequest> file_requests() { return share_requests("/dl/"); }

  Shared shared_;
  Text url_;
  std::vector<Report> reports_;
};

TEST_F(RangedDownloadTest, FreshDownloadOnTheWireAndReported) {
  // The final hash check passes only if the 100 trailing 'j' bytes of this longer file are gone,
  // so a fresh start must shorten the file to exactly kSize.
  write_file(path(), std::string(kSize + 100, 'j'));  // an older, longer file of the task is emptied
  EXPECT_EQ(run(0, false), "ok");
  auto log = file_requests();
  ASSERT_EQ(log.size(), 1u);
  std::vector<std::string> lines;
  // The Host line is dropped because it carries the emulator's address. The other lines are then
  // compared in order and must be exactly these three.
  for (const auto& line : log[0].header_lines)
    if (line.rfind("Host:", 0) != 0) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Accept: */*", "Accept-Language: zh-cn",
                       "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)"}))
      << "no Range, no Accept-Encoding";
  ASSERT_FALSE(reports_.empty());
  int64_t last = 0;
  // On a fresh start, each report's `new_bytes` equals its `position`, because nothing was on disk
  // before. Positions rise strictly and `total` stays at the full size throughout.
  for (const auto& r : reports_) {
    EXPECT_EQ(r.total, static_cast<int64_t>(kSize));
    EXPECT_GT(r.position, last);
    EXPECT_EQ(r.new_bytes, r.position);
    EXPECT_GT(r.elapsed, 0);
    last = r.position;
  }
  // The last report stands at the whole file. The progress display relies on that to show the
  // final size.
  EXPECT_EQ(last, static_cast<int64_t>(kSize));
  EXPECT_EQ(sha256_file(path()), shared_.sha256);
}

TEST_F(RangedDownloadTest, ResumeAsksForTheRestAndWritesBehindThePartialBytes) {
  const uint64_t have = 1000001;
  write_file(path(), bytes(0, have));
  EXPECT_EQ(run(have, true), "ok");
  auto log = file_requests();
  ASSERT_EQ(log.size(), 1u);
  // An open-ended range starts at the partial file's length. For example, 1000001 bytes on disk
  // give "bytes=1000001-".
  EXPECT_EQ(log[0].header("Range").value_or(""), "bytes=1000001-");
  // 3145745 - 1000001 = 2145744 bytes cross the wire: only the missing tail.
  EXPECT_EQ(server().settled_stats().file_bytes_sent, kSize - have);
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_[0].total, static_cast<int64_t>(kSize));
  // `position` counts from the start of the file, including the bytes already on disk, while
  // `new_bytes` counts only this transfer. Their difference is always the 1000001 that were there.
  EXPECT_GT(reports_[0].position, static_cast<int64_t>(have));
  EXPECT_EQ(reports_[0].new_bytes, reports_[0].position - static_cast<int64_t>(have));
  EXPECT_EQ(reports_.back().position, static_cast<int64_t>(kSize));
  EXPECT_EQ(sha256_file(path()), shared_.sha256);
}

TEST_F(RangedDownloadTest, ErrorAnswersNeverReachTheFile) {
  struct Case {
    const char* name;
    test::Fault fault;
    bool with_partial;
    Text expected;
  };
  const Case cases[] = {
      {"404 page, fresh", {"error_page", "404", "share", "/dl/"}, false, failure::server_error(404)},
      {"500 page on resume", {"error_page", "500", "share", "/dl/"}, true, failure::server_error(500)},
      {"416 for a partial file that is not complete", {"status416", "", "share", "/dl/"}, true,
       failure::server_error(416)},
  };
  // 4096 correct bytes stand for a partial file of the task. In the resume cases its hash must be
  // the same after the error answer.
  const std::string partial = bytes(0, 4096);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults and the file are reset in every case, so each case meets exactly one fault and its
    // own starting file.
    server().clear_faults();
    server().add_fault(c.fault);
    std::filesystem::remove(path());
    if (c.with_partial) write_file(path(), partial);
    bool accepted = false;
    TransferOptions o;
    o.known.size = kSize;
    // The assignment yields true, so the callback would accept the answer. The test then expects
    // it never to be called, because error answers are refused before acceptance.
    o.on_accepted = [&](const download::FileIdentity&) { return accepted = true; };
    // Resume cases ask from the partial's end, at 4096. Fresh cases start at 0 without resuming.
    EXPECT_EQ(run(c.with_partial ? partial.size() : 0, c.with_partial, o), c.expected);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(reports_.empty());
    // An error answer writes nothing. A partial file keeps its bytes, and in a fresh case no file
    // is created.
    if (c.with_partial) EXPECT_EQ(sha256_file(path()), sha256_of(partial));
    else EXPECT_FALSE(std::filesystem::exists(path()));
  }
}

// The server ignores the Range and sends the whole file. `accepted_total` starts at -2, a value no
// size can have, so the check below also proves the callback ran.
TEST_F(RangedDownloadTest, RangeIgnoredStartsTheFileAgain) {
  server().add_fault({"ignore_range", "", "share", "/dl/"});
  write_file(path(), bytes(0, 5000));
  int64_t accepted_total = -2;
  TransferOptions o;
  o.on_accepted = [&](const download::FileIdentity& answer) {
    accepted_total = answer.size;
    return true;
  };
  EXPECT_EQ(run(5000, true, o), "ok");
  EXPECT_EQ(accepted_total, static_cast<int64_t>(kSize));
  ASSERT_FALSE(reports_.empty());
  // `new_bytes` equals the whole size, not size minus 5000, because the transfer starts the file
  // over. The file size check shows nothing of the old 5000 bytes remains beyond kSize.
  EXPECT_EQ(reports_.back().position, static_cast<int64_t>(kSize));
  EXPECT_EQ(reports_.back().new_bytes, static_cast<int64_t>(kSize));
  EXPECT_EQ(std::filesystem::file_size(path()), kSize);
  EXPECT_EQ(sha256_file(path()), shared_.sha256);
}

// The local file is already complete and `known.size` says so. Asking from kSize brings an answer
// without body bytes, and the result is still "ok".
TEST_F(RangedDownloadTest, A416ForACompleteFileIsDone) {
  write_file(path(), bytes(0, kSize));
  TransferOptions o;
  o.known.size = kSize;
  EXPECT_EQ(run(kSize, true, o), "ok");
  // One request and zero body bytes: the answer is judged to mean the file is complete, with no
  // second request.
  ASSERT_EQ(file_requests().size(), 1u);
  EXPECT_EQ(server().settled_stats().file_bytes_sent, 0u);
  ASSERT_EQ(reports_.size(), 1u) << "one report, so the final refresh shows the size";
  EXPECT_EQ(reports_[0].total, static_cast<int64_t>(kSize));
  EXPECT_EQ(sha256_file(path()), shared_.sha256);
}

// The body is cut after 1500000 bytes. The fault is not cleared before the second run, yet that
// run succeeds, so the cut does not recur.
TEST_F(RangedDownloadTest, ABodyCutShortFailsAndTheRestResumes) {
  server().add_fault({"cut", "1500000", "share", "/dl/", 1});
  // A cut body yields `read_error`, yet the bytes that arrived stay on disk, exactly the first
  // 1500000 and correct.
  EXPECT_EQ(run(0, false), failure::read_error());
  ASSERT_EQ(std::filesystem::file_size(path()), 1500000u);
  EXPECT_EQ(sha256_file(path()), sha256_of(bytes(0, 1500000)));
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  // Resuming from 1500000 sends 3145745 - 1500000 = 1645745 bytes, and the joined file hashes like
  // the share.
  EXPECT_EQ(run(1500000, true), "ok");
  EXPECT_EQ(server().settled_stats().file_bytes_sent, kSize - 1500000);
  EXPECT_EQ(sha256_file(path()), shared_.sha256);
}

// `busy` drops to 0 inside the third progress callback. The 16 KiB receive buffer keeps chunks
// small, so that happens before the file is complete.
TEST_F(RangedDownloadTest, StopDropsTheChunkReadLast) {
  std::atomic<int> busy{1};
  TransferOptions o;
  o.busy = &busy;
  o.receive_buffer = 16 * 1024;
  reports_.clear();
  Text result = ranged_download(
      url_, target(),
      [&](int64_t t, int64_t p, int64_t e, int64_t n) {
        reports_.push_back({t, p, e, n});
        if (reports_.size() == 3) busy = 0;
      },
      0, false, o);
  // A stop through `busy` still returns "ok", not a failure text, and no report follows the third.
  EXPECT_EQ(result, "ok");
  ASSERT_EQ(reports_.size(), 3u);
  const uint64_t kept = static_cast<uint64_t>(reports_.back().position);
  EXPECT_LT(kept, kSize);
  // The chunk read after the stop is not written. On-disk size and last reported position
  // therefore agree, and a later resume can start from either.
  EXPECT_EQ(std::filesystem::file_size(path()), kept) << "exactly what was reported";
  EXPECT_EQ(sha256_file(path()), sha256_of(bytes(0, kept)));
}

// Each case fails before any transfer, either at the connection or at opening the local file. A
// null callback and default options are accepted.
TEST_F(RangedDownloadTest, NoAnswerOrNoFile) {
  struct Case {
    const char* name;
    Text url;
    Text local;
    Text expected;
  };
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + Text::number(closed_port()) + "/dl/x", target(), failure::cannot_open_url()},
      {"not a URL", "ht!tp://nowhere", target(), failure::cannot_open_url()},
      {"no such folder", url_, dir_.text() + "missing/data.bin", failure::cannot_open_file()},
      {"a folder in the way", url_, dir_.text(), failure::cannot_open_file()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Offset 0 and no resume, so only the URL or the local path decides the outcome.
    Text result = ranged_download(c.url, c.local, nullptr, 0, false);
    // The result is converted from GBK to UTF-8 only to print it when the check fails.
    EXPECT_EQ(result, c.expected) << util::gbk_to_utf8(result);
  }
  // None of the four cases created `data.bin`. `sha256_file` of a missing file yields an empty
  // string.
  EXPECT_FALSE(std::filesystem::exists(path()));
  EXPECT_EQ(sha256_file(path()), "");
}

// Another descriptor holds an exclusive `flock` on the partial file. The download then refuses
// with `cannot_open_file`, and the 10 bytes stay as they were.
TEST_F(RangedDownloadTest, AnotherWriterHoldsTheFile) {
  write_file(path(), bytes(0, 10));
  int fd = ::open(path().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(run(10, true), failure::cannot_open_file());
  ::close(fd);
  EXPECT_EQ(sha256_file(path()), sha256_of(bytes(0, 10)));
}

// Answers the emulator does not give.
TEST(RangedDownloadCanned, AnswersJudgedBeforeWriting) {
  // Each case gets a server that sends one fixed answer, a fresh 10-byte partial, and a resume
  // from offset 10. The answer is judged by how it would change that partial.
  TempDir dir;
  const Text local = dir.text() + "f.bin";
  const std::string partial = "0123456789";
  struct Case {
    const char* name;
    std::string answer;
    int64_t offset;
    int64_t expected_size;
    Text result;
    std::string file_after;
    const char* header_not_sent;
  };
  // Eight header bytes plus "raw" make 11 bytes. That matches `Content-Length: 11` and the range
  // 10-20 of 21, so the body is written to the file unchanged.
  const std::string gz = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + "raw";
  const Case cases[] = {
      {"206 from the wrong place", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/15\r\nContent-Length: 5\r\n\r\n01234",
       10, 15, failure::range_mismatch(), partial, nullptr},
      {"206 with an unreadable Content-Range", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes ten-20/abc\r\nContent-Length: 5\r\n\r\nABCDE",
       10, 15, failure::range_mismatch(), partial, nullptr},
      {"206 without Content-Range", "HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\n\r\nABCDE", 10, 15,
       failure::range_mismatch(), partial, nullptr},
      {"416 without Content-Range, record says complete", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n",
       10, 10, "ok", partial, nullptr},
      {"416 saying the file has another size", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */99\r\nContent-Length: 0\r\n\r\n",
       10, 10, failure::server_error(416), partial, nullptr},
      {"redirect without Location", "HTTP/1.1 302 Found\r\nContent-Length: 3\r\n\r\nabc", 10, 15,
       failure::server_error(302), partial, nullptr},
      {"compressed bytes stay as they are", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-20/21\r\nContent-Encoding: gzip\r\nContent-Length: 11\r\n\r\n" + gz,
       10, 21, "ok", partial + gz, "Accept-Encoding"},
      // Nothing says how big the file is, and the server cannot be asked again:
      // the bytes stay, but the transfer is not complete.
      {"size unknown, ends with the connection", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwhole file", 10, -1,
       failure::read_error(), "whole file", nullptr},
      {"size unknown, the record's size reached", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwhole file", 10, 10, "ok",
       "whole file", nullptr},
      {"cut before Content-Length", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-29/30\r\nContent-Length: 20\r\n\r\nonly ten b",
       10, 30, failure::read_error(), partial + "only ten b", nullptr},
  };
  // With known size -1, a 200 that ends with the connection replaces the partial with "whole file"
  // but still yields `read_error`. With known size 10, those 10 bytes reach it and give "ok". A
  // body cut at 10 of 20 bytes is kept behind the partial with `read_error`.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The partial is rewritten each time because several cases change or replace the file.
    write_file(dir / "f.bin", partial);
    CannedServer server(c.answer);
    std::vector<Report> reports;
    std::atomic<int> busy{1};
    TransferOptions o;
    o.known.size = c.expected_size;
    o.busy = &busy;
    Text result = ranged_download(
        as_text(server.url()), local, [&](int64_t t, int64_t p, int64_t e, int64_t n) { reports.push_back({t, p, e, n}); },
        c.offset, true, o);
    EXPECT_EQ(result, c.result) << util::gbk_to_utf8(result);
    // Only the gzip case names a header, and it checks that "Accept-Encoding" never appears in the
    // request.
    if (c.header_not_sent) {
      EXPECT_EQ(server.request().find(c.header_not_sent), std::string::npos);
    }
    // Every request carries "Range:bytes=10-" exactly as these bytes, with no space after the
    // colon.
    EXPECT_NE(server.request().find("Range:bytes=10-\r\n"), std::string::npos);
    // In the gzip case the last report's total is 10 + 11 = 21, the file's final length.
    if (c.result == "ok" && !reports.empty()) {
      EXPECT_EQ(reports.back().total, static_cast<int64_t>(c.file_after.size())) << "the last report knows the size";
    }
    EXPECT_EQ(sha256_file(dir / "f.bin"), sha256_of(c.file_after));
  }
}

// Sizes and offsets beyond 32 bits: a sparse 4 GiB + file whose last MiB is
// fetched onto a local partial file of the same content.
TEST_F(RangedDownloadTest, BeyondFourGibibytes) {
  // 4 GiB + 1 MiB + 123 = 4296015995 bytes. `have` is 4294967412, which is 116 bytes past 2^32, so
  // the Range offset itself needs more than 32 bits.
  const uint64_t size = (4ull << 30) + (1 << 20) + 123;
  const uint64_t have = size - (1 << 20) - 7;
  Shared big = share_generated("big.bin", size, {}, test::Pattern::sparse);
  const Text url = direct_url(big);
  {
    // `ftruncate` gives a file of `have` bytes without writing 4 GiB. At every MiB, the first 16
    // bytes of the sparse pattern are written (fewer at the very end), and the final hash check
    // proves this matches the share.
    int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(have)), 0);
    for (uint64_t k = 0; k < have; k += 1 << 20) {
      // `min` keeps the last marker inside `have`, so the file does not grow past the partial
      // length.
      std::string marker = test::generated_bytes(test::Pattern::sparse, k, std::min<uint64_t>(16, have - k));
      ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(k)), static_cast<ssize_t>(marker.size()));
    }
    ::close(fd);
  }
  // The second share's traffic came after `SetUp`, so the log and stats are cleared again before
  // the transfer.
  server().clear_request_log();
  server().settled_stats();  // the bodies still under way end first
  server().reset_stats();
  reports_.clear();
  TransferOptions o;
  o.known.size = static_cast<int64_t>(size);
  Text result = ranged_download(
      url, target(), [this](int64_t t, int64_t p, int64_t e, int64_t n) { reports_.push_back({t, p, e, n}); },
      static_cast<int64_t>(have), true, o);
  EXPECT_EQ(result, "ok");
  auto log = file_requests();
  ASSERT_EQ(log.size(), 1u);
  // The range starts at "bytes=4294967412-", and 1048583 bytes cross the wire.
  EXPECT_EQ(log[0].header("Range").value_or(""), "bytes=" + std::to_string(have) + "-");
  EXPECT_EQ(server().settled_stats().file_bytes_sent, size - have);
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_[0].total, static_cast<int64_t>(size));
  EXPECT_EQ(reports_.back().position, static_cast<int64_t>(size));
  // `new_bytes` counts only the 1048583 fetched bytes, while `position` ends at the full
  // 4296015995.
  EXPECT_EQ(reports_.back().new_bytes, static_cast<int64_t>(size - have));
  EXPECT_EQ(std::filesystem::file_size(path()), size);
  EXPECT_EQ(sha256_file(path()), big.sha256);
}

}  // namespace
}  // namespace quarrow::testing
