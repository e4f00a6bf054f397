// Validators on direct links (ETag, Last-Modified, If-Range) and content
// replaced under the same links.
#include <time.h>

#include "raw_connection.h"
#include "server_fixture.h"
#include "test_helpers.h"

namespace quarrow::test {
namespace {

class Validators : public ServerFixture {
 protected:
  struct Shared {
    FileInfo file;
    std::string direct;
  };
  // Each call makes a fresh user, stores a generated file of `size` bytes, and resolves its direct
  // link with no password.
  static Shared shared_file(uint64_t size) {
    std::string user;
    new_user("etag", &user);
    Shared s;
    s.file = server().create_generated_file(user, "v.zip", size);
    s.direct = resolve_share_link(share_url(), share_url() + "/" + s.file.key, "").direct;
    return s;
  }
  static HttpReply get(const std::string& url, std::vector<std::string> headers, const std::string& method = "GET") {
    HttpCall call;
    call.method = method;
    call.headers = std::move(headers);
    return http(url, call);
  }
};

// Formats `t` in UTC as an HTTP date, the form compared against Last-Modified.
std::string date_text(time_t t) {
  char buf[64];
  struct tm tm {};
  gmtime_r(&t, &tm);
  strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

TEST_F(Validators, EveryAnswerOfALinkCarriesTheSameStrongValidators) {
  const Shared s = shared_file(5000);
  ASSERT_FALSE(s.direct.empty());
  // GET, HEAD, ranged GET and ranged HEAD: the four answers must all share one ETag and one
  // Last-Modified.
  const HttpReply answers[] = {get(s.direct, {}), get(s.direct, {}, "HEAD"), get(s.direct, {"Range: bytes=10-20"}),
                               get(s.direct, {"Range: bytes=10-20"}, "HEAD")};
  const std::string etag = answers[0].header("ETag").value_or("");
  // At least 3 characters: two quotes with something between them.
  ASSERT_GE(etag.size(), 3u);
  EXPECT_EQ(etag.front(), '"');
  EXPECT_EQ(etag.back(), '"');
  // Last-Modified is the file's `modified` value in seconds, written as an HTTP date.
  EXPECT_EQ(answers[0].header("Last-Modified"), date_text(static_cast<time_t>(s.file.modified)));
  for (const auto& a : answers) {
    SCOPED_TRACE(a.status);
    EXPECT_EQ(a.header("ETag"), etag);
    EXPECT_EQ(a.header("Last-Modified"), answers[0].header("Last-Modified"));
  }
  EXPECT_EQ(answers[2].status, 206);
  EXPECT_EQ(answers[3].status, 206);
}

TEST_F(Validators, IfRangeGivesThePartOnlyForTheCurrentContent) {
  const Shared s = shared_file(10000);
  ASSERT_FALSE(s.direct.empty());
  const std::string etag = get(s.direct, {}, "HEAD").header("ETag").value_or("");
  const std::string modified = date_text(static_cast<time_t>(s.file.modified));
  struct Case {
    std::string name;
    std::vector<std::string> headers;
    long status;
    uint64_t offset, length;
  };
  // Only the exact strong tag or the exact date lets the range through. A weak form, an unquoted
  // tag, an earlier date or text that is not a date gives the whole file with 200. Without Range,
  // If-Range is ignored. A stale tag drops even a range past the end, giving 200, while the
  // current tag with that range gets 416. The 206 length 9900 is 10000 minus 100.
  const Case cases[] = {
      {"same tag", {"Range: bytes=100-", "If-Range: " + etag}, 206, 100, 9900},
      {"same date", {"Range: bytes=100-199", "If-Range: " + modified}, 206, 100, 100},
      {"other tag", {"Range: bytes=100-", "If-Range: \"0-0-0\""}, 200, 0, 10000},
      {"weak form of the tag", {"Range: bytes=100-", "If-Range: W/" + etag}, 200, 0, 10000},
      {"tag without quotes", {"Range: bytes=100-", "If-Range: " + etag.substr(1, etag.size() - 2)}, 200, 0, 10000},
      {"earlier date", {"Range: bytes=100-", "If-Range: " + date_text(static_cast<time_t>(s.file.modified - 1))},
       200, 0, 10000},
      {"not a date", {"Range: bytes=100-", "If-Range: yesterday"}, 200, 0, 10000},
      {"no Range", {"If-Range: " + etag}, 200, 0, 10000},
      {"stale tag, range past the end", {"Range: bytes=20000-", "If-Range: \"0-0-0\""}, 200, 0, 10000},
      {"same tag, range past the end", {"Range: bytes=20000-", "If-Range: " + etag}, 416, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply r = get(s.direct, c.headers);
    EXPECT_EQ(r.status, c.status);
    // A 416 answer's body is not checked.
    if (c.status != 416) {
      EXPECT_EQ(r.body, generated_bytes(Pattern::dense, c.offset, c.length));
      // Content-Range must be present exactly when the answer is 206.
      EXPECT_EQ(r.header("Content-Range").has_value(), c.status == 206);
    }
  }
}

TEST_F(Validators, ReplacedContentKeepsTheLinksAndChangesTheValidators) {
  const Shared s = shared_file(6000);
  ASSERT_FALSE(s.direct.empty());
  const HttpReply before = get(s.direct, {}, "HEAD");
  const std::string new_bytes = "new content, shorter";
  const FileInfo replaced = server().replace_file(s.file.id, new_bytes);
  EXPECT_EQ(replaced.id, s.file.id);
  EXPECT_EQ(replaced.key, s.file.key);
  EXPECT_EQ(replaced.name, s.file.name);
  EXPECT_EQ(replaced.size, new_bytes.size());
  // A replace raises the generation by exactly one and keeps the id, key and name.
  EXPECT_EQ(replaced.generation, s.file.generation + 1);
  EXPECT_GT(replaced.modified, s.file.modified);

  // The share page and every link made before still lead to the file, now with the new bytes.
  EXPECT_EQ(resolve_share_link(share_url(), share_url() + "/" + s.file.key, "").direct, s.direct);
  const HttpReply after = get(s.direct, {});
  EXPECT_EQ(after.body, new_bytes);
  EXPECT_EQ(after.header("Content-Length"), std::to_string(new_bytes.size()));
  EXPECT_NE(after.header("ETag"), before.header("ETag"));
  EXPECT_EQ(after.header("Last-Modified"), date_text(static_cast<time_t>(replaced.modified)));
  EXPECT_NE(after.header("Last-Modified"), before.header("Last-Modified"));

  // A resume made for the old content gets the whole new file.
  const std::string old_validators[] = {before.header("ETag").value_or(""), before.header("Last-Modified").value_or("")};
  for (const auto& v : old_validators) {
    SCOPED_TRACE(v);
    HttpReply r = get(s.direct, {"Range: bytes=5-", "If-Range: " + v});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, new_bytes);
  }
  // The current ETag lets the range through: bytes from 4 of "new content, shorter" are "content,
  // shorter".
  HttpReply part = get(s.direct, {"Range: bytes=4-", "If-Range: " + after.header("ETag").value_or("")});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, new_bytes.substr(4));
}

TEST_F(Validators, ReplaceTakesBytesOrGeneratedContent) {
  const Shared s = shared_file(100);
  ASSERT_FALSE(s.direct.empty());
  struct Case {
    uint64_t size;
    Pattern pattern;
  };
  // Three replacements: a dense body, a sparse body just over 3 MiB, and an empty one.
  const Case cases[] = {{300000, Pattern::dense}, {3 * 1024 * 1024 + 7, Pattern::sparse}, {0, Pattern::dense}};
  uint64_t generation = s.file.generation;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const FileInfo f = server().replace_generated_file(s.file.id, c.size, c.pattern);
    // Each replacement raises the generation by one from the value before it.
    EXPECT_EQ(f.generation, ++generation);
    HttpReply r = get(s.direct, {});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(sha256_hex(r.body), sha256_hex(generated_bytes(c.pattern, 0, c.size)));
  }
  struct Refusal {
    std::string query;
    long status;
  };
  // An unknown id and an id that is not a number get 404. A negative size and an unknown pattern
  // get 400.
  const Refusal refusals[] = {{"id=999999&size=1", 404}, {"id=x", 404}, {"id=" + std::to_string(s.file.id) + "&size=-1", 400},
                              {"id=" + std::to_string(s.file.id) + "&size=1&pattern=odd", 400}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.query);
    HttpCall call;
    call.method = "POST";
    EXPECT_EQ(http(server().admin_url() + "/files/replace?" + r.query, call).status, r.status);
  }
  // The refused calls must leave the generation unchanged.
  EXPECT_EQ(server().file(s.file.id)->generation, generation);
}

TEST_F(Validators, ABodyUnderWayFinishesWithTheOldBytes) {
  const uint64_t size = 400000;
  const Shared s = shared_file(size);
  ASSERT_FALSE(s.direct.empty());
  // The transfer is slowed so the replace below happens while the old body is still being sent.
  server().add_fault({"rate", "400000", "share", "/dl/", 1});
  RawConnection slow(port_of(share_url()));
  ASSERT_TRUE(slow.send("GET " + s.direct.substr(share_url().size()) + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(slow.read_until("\r\n\r\n"));
  server().replace_generated_file(s.file.id, size, Pattern::sparse);
  // Waits for the head, its blank line and all `size` body bytes.
  ASSERT_TRUE(slow.read_at_least(slow.received().find("\r\n\r\n") + 4 + size));
  const RawAnswer old_answer = split_answer(slow.received());
  // The body already under way ends with the old dense bytes, even though the file was replaced
  // mid-transfer.
  EXPECT_EQ(sha256_hex(old_answer.body), sha256_hex(generated_bytes(Pattern::dense, 0, size)));
  const HttpReply fresh = get(s.direct, {});
  EXPECT_EQ(sha256_hex(fresh.body), sha256_hex(generated_bytes(Pattern::sparse, 0, size)));
  // A fresh request gets the new sparse bytes, and its ETag differs from the one the old answer
  // carried.
  EXPECT_NE(fresh.header("ETag").value_or(""), old_answer.header("ETag"));
}

}  // namespace
}  // namespace quarrow::test
