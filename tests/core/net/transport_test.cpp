/*
 * Runs web_request and inet_request against the emulator that E2eTest starts and checks both ends
 * of each call. On the server side, the request log and stats show what arrived: header lines,
 * method, body and connection count. On the caller's side, the pointers in the options receive
 * completed headers, merged cookies, the status and response headers. Faults added to the emulator
 * produce unusual answers: lower-cased or blank-less Set-Cookie, oversized headers, a long delay
 * and a cookie flood. Each fault is added just before the request it is meant for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <chrono>
#include <thread>

#include "e2e_fixture.h"
#include "download_support.h"
#include "wait.h"
#include "core/net/http_client.h"
#include "core/net/inet_request.h"
#include "core/net/cookies.h"
#include "core/net/web_request.h"
#include "core/text/text_search.h"
#include "core/text/codepage.h"

namespace quarrow::testing {
namespace {

using net::InetRequestOptions;
using net::WebRequestOptions;

// The agent line expected on the wire when the caller's headers name none; it is the same text the
// header helpers append.
const std::string kOldAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Adds nothing of its own; server(), the host URLs and new_user come from E2eTest.
class TransportTest : public E2eTest {};

TEST_F(TransportTest, WebRequestHeaderLinesOnTheWire) {
  const Text url = as_text(disk_url()) + "/doupload.php";
  struct Case {
    const char* name;
    int method;
    Text headers;
    bool cookie_given;
    Text cookie;
    std::vector<std::string> lines;
  };
  // The Cookie line goes out before the caller's headers. A cookie pointer to empty text still
  // sends a bare "Cookie:" line, while a null pointer sends none.
  const Case cases[] = {
      {"disk POST", 1, net::kDiskHostHeader, true, "a=1",
       {"Cookie: a=1", net::kDiskHostHeader, "Accept: */*", "Referer: " + url.bytes(), "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded"}},
      {"bare GET, empty cookie", 0, "", true, "",
       {"Cookie:", "Accept: */*", "Referer: " + url.bytes(), "Accept-Language: zh-cn", kOldAgent}},
      {"no cookie at all", 0, "X-Accept: 1", false, "",
       {"X-Accept: 1", "Referer: " + url.bytes(), "Accept-Language: zh-cn", kOldAgent}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so the log holds exactly this case's one request.
    server().clear_request_log();
    Text headers = c.headers, cookie = c.cookie;
    WebRequestOptions o;
    o.method = c.method;
    o.body = c.method == 1 ? Text("task=12&file_id=1") : Text();
    o.headers = &headers;
    if (c.cookie_given) o.cookie = &cookie;
    net::web_request(url, o);
    auto log = server().request_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, c.method == 1 ? "POST" : "GET");
    EXPECT_EQ(own_header_lines(log[0]), c.lines);
    // The caller's header variable is overwritten with its completed form, matching
    // complete_web_headers byte for byte.
    EXPECT_EQ(headers, net::complete_web_headers(c.headers, url, c.method)) << "left completed";
    if (c.method == 1) {
      EXPECT_EQ(log[0].body, "task=12&file_id=1");
    }
  }
}

TEST_F(TransportTest, WebRequestOutputs) {
  // "x = 1; x=2" tests cleanup and de-duplication together. Spaces go and the first x wins, so the
  // merged text must end in "; x=1", after the server's own cookies such as PHPSESSID.
  Text cookie = "x = 1; x=2", cookies_out, response_headers, headers;
  int status = -1;
  WebRequestOptions o;
  o.cookie = &cookie;
  o.cookies_out = &cookies_out;
  o.response_headers = &response_headers;
  o.status = &status;
  o.method = 1;
  o.body = "action=login&task=login&username=nobody&password=x";
  std::string body = net::web_request(as_text(disk_url()) + "/account.php", o);
  EXPECT_EQ(status, 200);
  EXPECT_NE(util::utf8_to_gbk(body).find("该用户名未注册。"_t), std::string::npos);
  // web_request hands back header fields without the status line, unlike inet_request's raw
  // headers.
  EXPECT_EQ(response_headers.find("HTTP/"), std::string::npos) << "no status line in WebRequest's headers";
  EXPECT_NE(response_headers.find("Content-Type: "), std::string::npos);
  // The answer's cookies come first, then the old ones it did not name, without spaces or repeats.
  EXPECT_EQ(cookies_out, cookie);
  EXPECT_NE(cookie.find("PHPSESSID="), std::string::npos);
  EXPECT_EQ(cookie.substr(cookie.size() - 5), "; x=1");
}

TEST_F(TransportTest, FailureOutputs) {
  Text cookie = "b=2; a = 1; b=3", cookies_out = "stale", response_headers = "stale", headers;
  int status = -1;
  WebRequestOptions o;
  o.cookie = &cookie;
  o.cookies_out = &cookies_out;
  o.response_headers = &response_headers;
  o.status = &status;
  o.headers = &headers;
  // Port 1 on loopback refuses the connection. Status drops to 0 and the stale response-header
  // text is emptied. The caller's headers are still completed with their Referer.
  EXPECT_EQ(net::web_request("http://127.0.0.1:1/nothing", o), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(response_headers, "");
  EXPECT_EQ(cookies_out, "b=2; a=1");  // the merge still normalises the cookie
  EXPECT_EQ(cookie, "b=2; a=1");
  EXPECT_NE(headers.find("Referer: http://127.0.0.1:1/nothing"), std::string::npos);

  Text inet_cookie = "a = 1", inet_headers_out = "stale";
  InetRequestOptions io;
  io.cookie = &inet_cookie;
  io.response_headers = &inet_headers_out;
  EXPECT_EQ(net::inet_request("http://127.0.0.1:1/nothing", io), "");
  // A failed inet_request leaves 5,000 spaces in its response headers, not an empty text.
  EXPECT_EQ(inet_headers_out, Text::filled(5000, ' '));
  EXPECT_EQ(inet_cookie, "a=1");
}

TEST_F(TransportTest, InetRequestSendsOneUserAgentAndRawHeaders) {
  const Text url = as_text(share_url()) + "/";
  struct Case {
    const char* name;
    Text headers;
    std::string agent_line;
  };
  const Case cases[] = {
      {"caller's agent", net::kDiskHostHeader, net::kDiskHostHeader},
      {"default agent", "", kOldAgent},
  };
  // Exactly one User-Agent line must reach the server: the caller's kDiskHostHeader, or kOldAgent
  // when the caller gave none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server().clear_request_log();
    Text headers = c.headers, raw;
    InetRequestOptions o;
    o.headers = &headers;
    o.response_headers = &raw;
    net::inet_request(url, o);
    auto log = server().request_log();
    ASSERT_EQ(log.size(), 1u);
    int agents = 0;
    for (const auto& line : log[0].header_lines)
      if (line.rfind("User-Agent:", 0) == 0) {
        ++agents;
        EXPECT_EQ(line, c.agent_line);
      }
    EXPECT_EQ(agents, 1);
    // The raw headers keep the status line at the start and the blank line at the end.
    EXPECT_EQ(raw.rfind("HTTP/1.1 ", 0), 0u) << raw;
    EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");
  }
}

TEST_F(TransportTest, InetRequestPostBodyAndCookieLine) {
  Text headers = net::kDiskHostHeader, cookie = "k=v";
  std::string body_bytes;
  InetRequestOptions o;
  o.method = 1;
  o.body = "task=12&file_id=1";
  o.body_bytes = &body_bytes;
  o.headers = &headers;
  o.cookie = &cookie;
  net::inet_request(as_text(disk_url()) + "/doupload.php", o);
  // The log shows the same body arrived. The cookie went out as a plain "k=v" value, and method 1
  // added the form Content-Type.
  EXPECT_EQ(body_bytes, "task=12&file_id=1") << "the caller's byte array receives the body";
  auto log = server().request_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].body, "task=12&file_id=1");
  EXPECT_EQ(log[0].header("Cookie"), "k=v");
  EXPECT_EQ(log[0].header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(TransportTest, ResponseHeadersOverTheLimitHideTheirCookies) {
  // The big_headers fault makes this login answer's headers exceed the limit. The caller then gets
  // the same 5,000 spaces as on a failed connection, and no cookie at all.
  server().add_fault({"big_headers", "", "disk", "/account.php", 1});
  Text cookie, raw;
  InetRequestOptions o;
  o.method = 1;
  o.body = "action=login&task=login&username=x&password=y";
  o.cookie = &cookie;
  o.response_headers = &raw;
  net::inet_request(as_text(disk_url()) + "/account.php", o);
  EXPECT_EQ(raw, Text::filled(5000, ' '));
  EXPECT_EQ(cookie, "");
}

TEST_F(TransportTest, SetCookieVariants) {
  std::string account;
  new_user("cookie", &account, "secret123");
  struct Case {
    const char* fault;
    bool session_seen;
  };
  // Proxies lower-case field names, and the blank after the colon is optional.
  const Case cases[] = {{"", true}, {"cookie_lowercase", true}, {"cookie_nospace", true}};
  // Each case logs in once under one fault. Finding qr_sid in the merged text shows the Set-Cookie
  // line was read despite its form.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    if (*c.fault) server().add_fault({c.fault, "", "disk", "/account.php", 1});
    Text cookies;
    WebRequestOptions o;
    o.method = 1;
    o.body = "action=login&task=login&username=" + as_text(account) + "&password=secret123";
    o.cookies_out = &cookies;
    net::web_request(as_text(disk_url()) + "/account.php", o);
    EXPECT_EQ(cookies.find("qr_sid=") != std::string::npos, c.session_seen) << cookies;
  }
  // "=deleted" removes the cookie from the caller's text.
  server().add_fault({"cookie_deleted", "gone", "disk", "/mydisk.php", 1});
  Text cookie = "gone=1; keep=2";
  WebRequestOptions o;
  o.cookie = &cookie;
  // Only the deleted cookie leaves; keep=2, which the answer doesn't name, stays.
  net::web_request(as_text(disk_url()) + "/mydisk.php", o);
  EXPECT_EQ(cookie, "keep=2");
}

TEST_F(TransportTest, ConnectionsAreReusedOnAThread) {
  // Stats are reset first so the counts cover this loop alone. A thousand requests over at most
  // two connections means the thread reuses its connection rather than opening one per request.
  server().reset_stats();
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) {
      Text cookie;
      WebRequestOptions o;
      o.method = 1;
      o.body = "task=12&file_id=" + Text::number(i);
      o.cookie = &cookie;
      net::web_request(as_text(disk_url()) + "/doupload.php", o);
    }
  });
  worker.join();
  auto stats = server().stats();
  EXPECT_EQ(stats.disk_requests, 1000u);
  EXPECT_LE(stats.disk_connections, 2u);
}

TEST_F(TransportTest, RequestsCanBeCancelledFromAnotherThread) {
  // The server holds each answer 30 s: only a cancel ends the request sooner.
  auto reached = [&] {
    for (const auto& r : server().request_log(test::Host::disk))
      if (r.target == "/mydisk.php") return true;
    return false;
  };
  server().add_fault({"latency", "30000", "disk", "/mydisk.php", 1});
  server().clear_request_log();
  std::atomic<bool> cancel{false};
  auto start = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    test::wait_until(reached);
    cancel = true;
  });
  WebRequestOptions o;
  o.cancel = &cancel;
  EXPECT_EQ(net::web_request(as_text(disk_url()) + "/mydisk.php", o), "");
  canceller.join();
  // Fifteen seconds, half the delay, separates a cancelled request from one that waited the delay
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));

  // The same through a scope for every request of a thread.
  server().add_fault({"latency", "30000", "disk", "/mydisk.php", 1});
  server().clear_request_log();
  std::atomic<bool> scoped{false};
  start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    // While the scope lives, the flag covers every request this thread makes, so web_request here
    // needs no options.
    net::CancelScope scope(&scoped);
    net::web_request(as_text(disk_url()) + "/mydisk.php");
  });
  ASSERT_TRUE(test::wait_until(reached));
  scoped = true;
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(TransportTest, LoopbackNeverGoesThroughAProxy) {
  // Both spellings of the proxy variable point at a closed port, so a 200 can only come from a
  // request that skipped the proxy. Both are unset before the check, so a failure leaves no proxy
  // for later tests.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port());
  setenv("http_proxy", nowhere.c_str(), 1);
  setenv("HTTP_PROXY", nowhere.c_str(), 1);
  int status = 0;
  WebRequestOptions o;
  o.status = &status;
  net::web_request(as_text(disk_url()) + "/mydisk.php", o);
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  EXPECT_EQ(status, 200);
}

TEST_F(TransportTest, RedirectsFollowedUnlessAsked) {
  // The share host answers "/file/…" with a redirect to the direct file.
  std::string account;
  new_user("redirect", &account);
  auto file = server().create_file(account, "r.bin", "0123456789");
  Text location = net::redirect_target(as_text(share_url()) + "/file/?nothing");
  // An unknown token draws no redirect, so the target comes back as empty text.
  EXPECT_EQ(location, "");  // no redirect for an unknown token
  // Redirects are followed by default, so the page reached through the key must name the file.
  Text page = util::utf8_to_gbk(net::web_request(as_text(share_url()) + "/" + as_text(file.key)));
  EXPECT_NE(page.find("r.bin"), std::string::npos);
  int status = 0;
  WebRequestOptions o;
  o.no_redirect = true;
  o.status = &status;
  net::web_request(as_text(disk_url()) + "/mydisk.php?item=profile&action=mypower", o);
  // This only checks that a status was received with following turned off.
  EXPECT_NE(status, 0);
}

}  // namespace
}  // namespace quarrow::testing

namespace quarrow::testing {
namespace {

// 6,000 Set-Cookie lines in one answer: the cookie text keeps at most fifty,
// and the next request costs what a request with a few cookies costs.
TEST_F(TransportTest, ACookieFloodLeavesFiftyCookies) {
  // Each request merges the answer's cookies into the text it is given.
  auto request = [&](Text& cookie) {
    WebRequestOptions o;
    o.cookie = &cookie;
    net::web_request(as_text(disk_url()) + "/mydisk.php", o);
  };
  // Each of the five timed requests starts from a fresh copy, so no request's merge changes the
  // next one's input. The sorted middle value, ms[2], ignores one slow or fast outlier on either
  // side.
  auto median_ms = [&](Text cookie) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
      Text copy = cookie;
      const auto start = std::chrono::steady_clock::now();
      request(copy);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[2];
  };
  // The baseline uses a single cookie. The bound after the flood is twenty times it plus 50 ms.
  const double plain = median_ms("a=1");

  server().add_fault({"cookie_flood", "6000", "disk", "/mydisk.php", 1});
  Text cookie = "mine=1";
  request(cookie);
  const std::vector<Text> pairs = util::split_text(cookie, "; ");
  // The 6,000 pairs plus the caller's "mine=1" leave exactly kMaxCookies pairs.
  EXPECT_EQ(pairs.size(), net::kMaxCookies);
  EXPECT_LT(median_ms(cookie), plain * 20 + 50) << "a request after the flood costs about what one before it did";
}

}  // namespace
}  // namespace quarrow::testing
