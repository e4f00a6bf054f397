// Faults for a client facing a hostile host: answers that crawl, floods of
// cookies, paging that never ends, HTML where JSON belongs, redirects to
// themselves and listings of tens of megabytes.
#include <set>

#include "raw_connection.h"
#include "server_fixture.h"
#include "test_helpers.h"

namespace quarrow::test {
namespace {

class HostileAnswers : public ServerFixture {
 protected:
  // Posts task 5 for a folder and page to the disk host and returns the raw answer body.
  static std::string listing(const std::string& cookie, int64_t folder, int pg) {
    return http_post(disk_url() + "/doupload.php", "task=5&folder_id=" + std::to_string(folder) + "&pg=" +
                                                       std::to_string(pg), cookie).body;
  }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(HostileAnswers, TrickleSendsEvenTheHeaderBlockAByteAtATime) {
  // Ten bytes a second on the disk host's /mydisk.php, with no use limit.
  server().add_fault({"trickle", "10", "disk", "/mydisk.php"});
  RawConnection conn(port_of(disk_url()));
  ASSERT_TRUE(conn.send("GET /mydisk.php HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Waits only for the first three bytes, so the check runs long before the status line could be
  // complete.
  ASSERT_TRUE(conn.read_at_least(3));
  // At ten bytes a second the status line alone takes well over a second.
  EXPECT_LT(conn.received().size(), 12u);
  // Whatever arrived must be a prefix of the status line, proving the slow rate begins with the
  // very first header byte.
  EXPECT_EQ(std::string("HTTP/1.1 200").substr(0, conn.received().size()), conn.received());
}

TEST_F(HostileAnswers, TrickleTimesOutPagesJsonAndFileBodies) {
  std::string user;
  const std::string cookie = new_user("trickle", &user);
  const FileInfo file = server().create_generated_file(user, "t.zip", 100000);
  const std::string direct = resolve_share_link(share_url(), share_url() + "/" + file.key, "").direct;
  ASSERT_FALSE(direct.empty());
  struct Case {
    std::string name, url, body;
    Fault fault;
  };
  // Each rule is single-use and matched by host and path prefix. The task answer's rule gives an
  // empty path on the disk host.
  const Case cases[] = {
      {"page", disk_url() + "/mydisk.php", "", {"trickle", "10", "disk", "/mydisk.php", 1}},
      {"task answer", disk_url() + "/doupload.php", "task=5&folder_id=-1&pg=1", {"trickle", "10", "disk", "", 1}},
      {"share page", share_url() + "/" + file.key, "", {"trickle", "10", "share", "/i", 1}},
      {"file body", direct, "", {"trickle", "10", "share", "/dl/", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().add_fault(c.fault);
    HttpCall call;
    call.cookie = cookie;
    call.timeout_seconds = 1;
    if (!c.body.empty()) {
      call.method = "POST";
      call.body = c.body;
    }
    HttpReply slow = http(c.url, call);
    // Timeout errors are worded differently, so both forms are accepted; "imeout" covers both
    // Timeout and timeout.
    EXPECT_TRUE(contains(slow.error, "imeout") || contains(slow.error, "timed out")) << slow.error;
    call.timeout_seconds = 60;
    HttpReply normal = http(c.url, call);  // the rule is used up
    EXPECT_TRUE(normal.error.empty()) << normal.error;
    EXPECT_EQ(normal.status, 200);
  }
  // A faster trickle still delivers every byte.
  server().add_fault({"trickle", "200000", "share", "/dl/", 1});
  EXPECT_EQ(sha256_hex(http(direct).body), sha256_hex(generated_bytes(Pattern::dense, 0, 100000)));
}

TEST_F(HostileAnswers, CookieFloodAddsDistinctCookiesToTheMatchingHost) {
  struct Case {
    Fault fault;
    std::string url;
    size_t extra;
  };
  // The expected count equals the flood size, so these pages set no cookies of their own. "any"
  // reaches the share host. A share-only rule leaves the disk page with none.
  const Case cases[] = {
      {{"cookie_flood", "3", "disk", "/mydisk.php", 1}, disk_url() + "/mydisk.php", 3},
      {{"cookie_flood", "2000", "any", "", 1}, share_url() + "/bquarrow", 2000},
      {{"cookie_flood", "50", "share", "", 1}, disk_url() + "/mydisk.php", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.value + " on " + c.fault.host);
    server().clear_faults();
    server().add_fault(c.fault);
    HttpReply r = http(c.url);
    EXPECT_EQ(r.status, 200);
    const auto cookies = r.headers("Set-Cookie");
    ASSERT_EQ(cookies.size(), c.extra);
    std::set<std::string> names;
    for (size_t i = 0; i < cookies.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      // Flood cookies are numbered from 1, each as f<n>=v<n>; path=/.
      EXPECT_EQ(cookies[i], "f" + n + "=v" + n + "; path=/");
      names.insert(cookies[i].substr(0, cookies[i].find('=')));
    }
    // A set as large as the list proves that every flood cookie has a different name.
    EXPECT_EQ(names.size(), c.extra);
  }
}

TEST_F(HostileAnswers, SamePageAnswersTheFirstPageForEveryPage) {
  std::string user;
  const std::string cookie = new_user("paging", &user);
  // Three files at two per page make two pages, so page 2 must differ from page 1 before the fault
  // is added.
  for (int i = 0; i < 3; ++i) server().create_generated_file(user, "p" + std::to_string(i) + ".zip", 10);
  server().set_page_size(2);
  const std::string first = listing(cookie, -1, 1);
  EXPECT_NE(listing(cookie, -1, 2), first);
  server().add_fault({"same_page", "", "disk", "/doupload.php"});
  // Under same_page, pages 2 and 3 and one far past the end all return page 1 unchanged.
  for (int pg : {1, 2, 3, 1000}) {
    SCOPED_TRACE(pg);
    EXPECT_EQ(listing(cookie, -1, pg), first);
  }
}

TEST_F(HostileAnswers, HtmlAnswerStandsInForAnyAnswer) {
  std::string user;
  const std::string cookie = new_user("html", &user);
  struct Case {
    Fault fault;
    std::string url, body;
    long status;
  };
  // The fault's value sets the status, and an empty value gives 200. The 404 rule has no path, so
  // it matches /bquarrow on the share host.
  const Case cases[] = {
      {{"html_answer", "", "disk", "/doupload.php"}, disk_url() + "/doupload.php", "task=5&folder_id=-1&pg=1", 200},
      {{"html_answer", "502", "disk", "/account.php"}, disk_url() + "/account.php", login_body(user, "secret123"), 502},
      {{"html_answer", "200", "share", "/ajaxm.php"}, share_url() + "/ajaxm.php", "action=downprocess&sign=x&p=", 200},
      {{"html_answer", "404", "share"}, share_url() + "/bquarrow", "", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    server().clear_faults();
    server().add_fault(c.fault);
    HttpReply r = c.body.empty() ? http(c.url) : http_post(c.url, c.body, cookie);
    EXPECT_EQ(r.status, c.status);
    // rfind at position 0 is a starts-with test: the page must open with <html><body>.
    EXPECT_EQ(r.body.rfind("<html><body>", 0), 0u) << r.body;
    EXPECT_EQ(r.body.substr(r.body.size() - 14), "</body></html>");
    EXPECT_TRUE(contains(r.header("Content-Type").value_or(""), "text/html"));
    // The HTML answer sends no cookies, not even in answer to the login request.
    EXPECT_TRUE(r.headers("Set-Cookie").empty());
  }
  // Other paths answer as usual.
  EXPECT_TRUE(JsonValue::parse(listing(cookie, -1, 1)).has_value());
}

TEST_F(HostileAnswers, RedirectLoopSendsTheRequestBackToItself) {
  struct Case {
    std::string base, target;
  };
  const Case cases[] = {{disk_url(), "/mydisk.php?item=files&x=%20"}, {share_url(), "/bquarrow"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    server().clear_faults();
    // The rule's path is the first four characters of the target, a prefix matching /myd and /bqu.
    server().add_fault({"redirect_loop", "", "any", c.target.substr(0, 4)});
    for (int hop = 0; hop < 3; ++hop) {
      HttpReply r = http(c.base + c.target);
      EXPECT_EQ(r.status, 302);
      // Location repeats the same absolute URL, query included, so following it three times never
      // leaves the loop.
      EXPECT_EQ(r.header("Location"), c.base + c.target);
    }
  }
}

TEST_F(HostileAnswers, BigListingIsValidJsonOfAboutTheAskedSize) {
  std::string user;
  const std::string cookie = new_user("big", &user);
  const FileInfo real = server().create_generated_file(user, "real.zip", 10);
  struct Case {
    uint64_t bytes;
    bool parse;  // small enough to read whole here
  };
  // The 200 KiB listing is small enough to parse whole. The 60 MiB one is checked only by its size
  // and its two ends.
  const Case cases[] = {{200 * 1024, true}, {60ull * 1024 * 1024, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Single-use, so each case's rule serves only that case's listing.
    server().add_fault({"big_listing", std::to_string(c.bytes), "disk", "/doupload.php", 1});
    const std::string text = listing(cookie, -1, 1);
    EXPECT_GE(text.size(), c.bytes);
    // Padding may pass the asked size, but by less than 1024 bytes.
    EXPECT_LT(text.size(), c.bytes + 1024);
    EXPECT_EQ(text.rfind("{\"zt\":1,\"info\":1,\"text\":[{", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 3), "}]}");
    if (!c.parse) continue;
    auto v = JsonValue::parse(text);
    ASSERT_TRUE(v);
    const JsonValue& entries = (*v)["text"];
    // The real file is the first entry, and padding entries follow it.
    EXPECT_EQ(entries[0]["id"].str(), std::to_string(real.id));
    std::set<std::string> ids;
    for (const auto& e : entries.items()) {
      EXPECT_FALSE(e["name_all"].str().empty());
      ids.insert(e["id"].str());
    }
    // Every padding entry carries a distinct id.
    EXPECT_EQ(ids.size(), entries.size());
  }
  // A page past the last one is a padded listing too, while the rule lasts.
  server().add_fault({"big_listing", "5000", "disk", "/doupload.php", 1});
  // Page 9 lies past the last real page, since the account holds only one file.
  const std::string past_the_end = listing(cookie, -1, 9);
  EXPECT_GE(past_the_end.size(), 5000u);
  EXPECT_EQ(past_the_end.rfind("{\"zt\":1,\"info\":1,\"text\":[{", 0), 0u);
  // The single-use rule is spent, so the same page now gets the normal end-of-list answer with zt
  // 2.
  EXPECT_TRUE(contains(listing(cookie, -1, 9), "\"zt\":2"));
}

}  // namespace
}  // namespace quarrow::test
