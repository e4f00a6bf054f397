// Fault injection: spoiled file bodies, resumes, header faults and latency.
#include <chrono>
#include <optional>

#include "server_fixture.h"
#include "test_helpers.h"

namespace quarrow::test {
namespace {

// Fixture for the fault tests; its helper makes a fresh account and a generated file for each test
// that calls it.
class Faults : public ServerFixture {
 protected:
  // Creates a new user and a generated file of size bytes, then resolves that file's share page to
  // its direct download URL; callers assert the result is non-empty. When account is given, the
  // new user's name is written to it.
  static std::string direct_link(uint64_t size, std::string* account = nullptr) {
    std::string user;
    new_user("fault", &user);
    if (account) *account = user;
    const FileInfo file = server().create_generated_file(user, "f.zip", size);
    return resolve_share_link(share_url(), share_url() + "/" + file.key, "").direct;
  }
};

TEST_F(Faults, FileBodyFaults) {
  const std::string direct = direct_link(20000);
  ASSERT_FALSE(direct.empty());
  // body_size is checked only for answers below 400, since error statuses carry an HTML page
  // instead of file bytes.
  struct Case {
    Fault fault;
    std::string range;
    long status;
    size_t body_size;
    bool broken;  // the transfer ends before the announced length
  };
  // A cut after 1000 bytes gives a 200 with 1000 of the 20000 bytes and a client error. A cut at 0
  // under a range sends 206 headers and no body. ignore_range answers a ranged request with the
  // whole file. status416 and error_page send only a status and a page, so no transfer breaks.
  const Case cases[] = {
      {{"cut", "1000"}, "", 200, 1000, true},
      {{"cut", "0"}, "Range: bytes=100-", 206, 0, true},
      {{"ignore_range"}, "Range: bytes=100-", 200, 20000, false},
      {{"status416"}, "Range: bytes=100-", 416, 0, false},
      {{"error_page", "404"}, "", 404, 0, false},
      {{"error_page", "500"}, "Range: bytes=100-", 500, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.kind + " " + c.fault.value);
    // Each case's rule is limited to one use, so the follow-up request below meets normal service
    // without clearing faults.
    Fault once = c.fault;
    once.times = 1;
    server().add_fault(once);
    HttpCall call;
    if (!c.range.empty()) call.headers = {c.range};
    HttpReply r = http(direct, call);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(!r.error.empty(), c.broken) << r.error;
    if (c.status >= 400) {
      EXPECT_NE(r.body.find("<html"), std::string::npos);
    } else {
      EXPECT_EQ(r.body.size(), c.body_size);
    }
    // Used up: the next request is served normally.
    HttpReply again = http(direct, call);
    // Every ranged case asks bytes=100-, so a normal answer is a 206 of 20000 - 100 = 19900 bytes;
    // without a range it is a 200 of all 20000.
    EXPECT_EQ(again.status, c.range.empty() ? 200 : 206);
    EXPECT_EQ(again.body.size(), c.range.empty() ? 20000u : 19900u);
  }
}

// Answers a client must judge before it writes: validators of every kind, a
// maintenance page for a file, ranges honoured only at the start, a size that
// is no file's.
TEST_F(Faults, AnswersToJudge) {
  const std::string direct = direct_link(20000);
  ASSERT_FALSE(direct.empty());
  // An unfaulted request supplies the real validators that the faulted answers are compared
  // against.
  const HttpReply plain = http(direct);
  const std::string etag = plain.header("ETag").value_or("");
  const std::string modified = plain.header("Last-Modified").value_or("");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(modified.empty());
  struct Case {
    Fault fault;
    std::vector<std::string> headers;
    long status;
    std::optional<std::string> etag, modified, content_range, content_type;
    size_t body_size;
  };
  const std::string octets = "application/octet-stream";
  // weak turns the ETag into W/ plus the real tag and drops Last-Modified. date keeps only
  // Last-Modified, and an If-Range with that date still earns bytes 10-19999, 20000 - 10 = 19990
  // bytes. ignore_range later honours a range starting at 0 but answers bytes=100-199 with the
  // whole file. claimed_size changes only the total in Content-Range while 100 bytes are still
  // sent.
  const Case cases[] = {
      {{"validators", "weak"}, {}, 200, "W/" + etag, std::nullopt, std::nullopt, octets, 20000},
      {{"validators", "date"}, {"Range: bytes=10-", "If-Range: " + modified}, 206, std::nullopt, modified,
       "bytes 10-19999/20000", octets, 19990},
      {{"validators", "none"}, {}, 200, std::nullopt, std::nullopt, std::nullopt, octets, 20000},
      {{"error_page", "200"}, {"Range: bytes=10-"}, 200, std::nullopt, std::nullopt, std::nullopt,
       "text/html; charset=utf-8", std::string("<html><head><title>系统维护中</title></head><body>请稍后再试</body></html>").size()},
      {{"ignore_range", "later"}, {"Range: bytes=0-99"}, 206, etag, modified, "bytes 0-99/20000", octets, 100},
      {{"ignore_range", "later"}, {"Range: bytes=100-199"}, 200, etag, modified, std::nullopt, octets, 20000},
      {{"claimed_size", "4611686018427387904"}, {"Range: bytes=0-99"}, 206, etag, modified,
       "bytes 0-99/4611686018427387904", octets, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.kind + " " + c.fault.value);
    // These rules carry no use limit, so each case clears the previous rule before adding its own.
    server().clear_faults();
    server().add_fault(c.fault);
    HttpCall call;
    call.headers = c.headers;
    const HttpReply r = http(direct, call);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("ETag"), c.etag);
    EXPECT_EQ(r.header("Last-Modified"), c.modified);
    EXPECT_EQ(r.header("Content-Range"), c.content_range);
    EXPECT_EQ(r.header("Content-Type"), c.content_type);
    // For error_page the expected size is the byte length of the UTF-8 page literal, not a
    // character count.
    EXPECT_EQ(r.body.size(), c.body_size);
    if (c.fault.kind == "error_page") {
      EXPECT_NE(r.body.find("<title>系统维护中</title>"), std::string::npos);
    }
  }
  // A 200 naming more than the file: the file's bytes, then the connection ends.
  server().clear_faults();
  // On a plain GET claimed_size announces 30000 in Content-Length, but only the file's 20000 bytes
  // arrive before the connection closes, so the client reports an error.
  server().add_fault({"claimed_size", "30000"});
  const HttpReply lie = http(direct);
  EXPECT_EQ(lie.header("Content-Length").value_or(""), "30000");
  EXPECT_EQ(lie.body.size(), 20000u);
  EXPECT_FALSE(lie.error.empty());
  // The rule has no use limit, so it is cleared and not left active on the server.
  server().clear_faults();
}

TEST_F(Faults, ResumeAfterACutTransfersOnlyTheMissingBytes) {
  const uint64_t size = 1024 * 1024 + 123;
  const std::string direct = direct_link(size);
  ASSERT_FALSE(direct.empty());
  // Fault fields in order as used here: kind, value, host, path prefix and number of uses. This
  // cuts the share host's /dl/ answer once, after 300000 bytes.
  server().add_fault({"cut", "300000", "share", "/dl/", 1});
  HttpReply first = http(direct);
  ASSERT_EQ(first.body.size(), 300000u);
  HttpCall resume;
  // Written with no space after the colon, so the server must accept that form of the header.
  resume.headers = {"Range:bytes=300000-"};
  HttpReply rest = http(direct, resume);
  EXPECT_EQ(rest.status, 206);
  // The two pieces together must hash like the dense pattern from offset 0 over the whole size, so
  // no byte is repeated or skipped at the join.
  EXPECT_EQ(sha256_hex(first.body + rest.body), sha256_hex(generated_bytes(Pattern::dense, 0, size)));
  // 300000 bytes sent before the cut plus 748699 sent on the resume equal size, so the resume sent
  // only the missing bytes.
  EXPECT_EQ(server().stats().file_bytes_sent, size);
}

TEST_F(Faults, HeaderFaultsSpoilTheLogInAnswer) {
  std::string user;
  new_user("hdr", &user, "secret123");
  const std::string body = login_body(user, "secret123");
  // The request is written by hand and sent raw, so the answer's header block comes back byte for
  // byte, with its case and spacing as sent.
  const std::string request = "POST /account.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  struct Case {
    Fault fault;
    std::string present, absent;
  };
  // Each case names text that must appear and text that must not. find is case-sensitive, so the
  // lowercase case also proves that no Set-Cookie in normal case was sent. big_headers aimed at
  // the share host must leave this disk-host answer with no X-Padding.
  const Case cases[] = {
      {{"cookie_lowercase", "", "disk"}, "\r\nset-cookie: qr_sid=", "Set-Cookie"},
      {{"cookie_nospace", "", "disk"}, "\r\nSet-Cookie:qr_sid=", "Set-Cookie: "},
      {{"cookie_deleted", "PHPSESSID", "disk"}, "\r\nSet-Cookie: PHPSESSID=deleted;", "set-cookie"},
      {{"big_headers", "", "disk"}, "\r\nSet-Cookie: qr_sid=", "set-cookie"},
      {{"big_headers", "", "share"}, "\r\nSet-Cookie: qr_sid=", "X-Padding"},  // the other host only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.kind + " on " + c.fault.host);
    server().clear_faults();
    server().add_fault(c.fault);
    const std::string answer = raw_exchange(port_of(disk_url()), request);
    // Only the header block, up to the first blank line, is searched. If no blank line came, find
    // gives npos and substr keeps the whole answer.
    const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    EXPECT_NE(head.find(c.present), std::string::npos) << head.substr(0, 600);
    EXPECT_EQ(head.find(c.absent), std::string::npos);
    // Only big_headers on the disk host, the host this request reaches, may push the header block
    // past 5000 bytes.
    EXPECT_EQ(head.size() > 5000, c.fault.kind == "big_headers" && c.fault.host == "disk");
  }
}

TEST_F(Faults, LatencyDelaysMatchingRequestsOnly) {
  // Delays only disk-host requests whose path matches /mydisk.php, by 300 ms.
  server().add_fault({"latency", "300", "disk", "/mydisk.php"});
  // Times the whole request, connect to reply, on the monotonic clock, so changes to the wall
  // clock cannot skew it.
  auto elapsed_ms = [](const std::string& url) {
    auto start = std::chrono::steady_clock::now();
    http(url);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  EXPECT_GE(elapsed_ms(disk_url() + "/mydisk.php"), 300);
  // These two checks assume an undelayed request finishes in under 300 ms. Another path on the
  // same host and a path on the share host must both escape the delay.
  EXPECT_LT(elapsed_ms(disk_url() + "/account.php"), 300);
  EXPECT_LT(elapsed_ms(share_url() + "/bquarrow"), 300);
}

}  // namespace
}  // namespace quarrow::test
