/*
 * Checks the request helpers that need no server: header completion for both request kinds, the
 * agent name, the parts of a URL, resolving a redirect target and splitting header text into
 * lines. Each test is a table of inputs and the exact text expected, so any change to an appended
 * line's order, spelling or condition shows up here as a mismatch.
 */
#include <gtest/gtest.h>

#include "core/net/endpoints.h"
#include "core/net/inet_request.h"
#include "core/net/url_parts.h"
#include "core/net/web_request.h"
#include "text_testing.h"

namespace quarrow::net {
namespace {

// Every completed header text below must carry this URL in its Referer line.
const Text kUrl = "http://host/doupload.php";

TEST(CompleteWebHeaders, Table) {
  struct Case {
    Text headers;
    int method;
    Text completed;
  };
  // Lines the caller lacks follow its own, in the order Accept, Referer and Accept-Language.
  // Content-Type is appended only for method 1. The default User-Agent is appended only where the
  // caller's text has none. kDiskHostHeader is itself a User-Agent line, so the first case gets no
  // default agent. In the fourth case the lower-case content-type is rewritten, and no second
  // Content-Type is added.
  const Case cases[] = {
      {kDiskHostHeader, 1,
       Text(kDiskHostHeader) + "\r\nAccept: */*\r\nReferer: " + kUrl +
           "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
      {"", 0,
       "Accept: */*\r\nReferer: " + kUrl +
           "\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      // A header whose name merely ends in "Accept" counts as the Accept header.
      {"X-Accept: 1", 0,
       "X-Accept: 1\r\nReferer: " + kUrl +
           "\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      {"content-type: text/plain\r\nUser-Agent: x", 1,
       "Content-Type: text/plain\r\nUser-Agent: x\r\nAccept: */*\r\nReferer: " + kUrl + "\r\nAccept-Language: zh-cn"},
      // "content-type" is only rewritten for POST, and the search is case-sensitive.
      {"content-type: text/plain\r\nUser-Agent: x", 3,
       "content-type: text/plain\r\nUser-Agent: x\r\nAccept: */*\r\nReferer: " + kUrl + "\r\nAccept-Language: zh-cn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(complete_web_headers(c.headers, kUrl, c.method), c.completed);
  }
}

// Completion appends the same lines as the web form, with a Cookie line last when the cookie text
// isn't empty. None of these cases gains a User-Agent line, GET included. The upload's own
// multipart Content-Type keeps the form type out.
TEST(CompleteInetHeaders, Table) {
  const Text upload = "Content-Type: multipart/form-data; boundary=xyz\r\n" + Text(kDiskHostHeader);
  EXPECT_EQ(complete_inet_headers(upload, kUrl, 1, "a=1"),
            upload + "\r\nAccept: */*\r\nReferer: " + kUrl + "\r\nAccept-Language: zh-cn\r\nCookie: a=1");
  EXPECT_EQ(complete_inet_headers("", kUrl, 1, ""),
            "Accept: */*\r\nReferer: " + kUrl +
                "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
  // A cookie text that already holds "Cookie:" is its own line.
  EXPECT_EQ(complete_inet_headers("Accept: x", kUrl, 0, "Cookie: a=1"),
            "Accept: x\r\nReferer: " + kUrl + "\r\nAccept-Language: zh-cn\r\nCookie: a=1");
}

TEST(InetAgentName, Table) {
  struct Case {
    Text headers, agent;
  };
  // With no User-Agent line the default agent string comes back; a found value loses its trailing
  // blank and stops at its line end.
  const Case cases[] = {
      {"", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      {"Accept: */*", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      {"Content-Type: a\r\nUser-Agent: Agent/1.0 \r\nAccept: */*", "Agent/1.0"},
      {"User-Agent: Last/2", "Last/2"},
      {"X: 1\r\nuser-agent: low", "1\r\nuser-agent: low"},  // found ignoring case, cut case-sensitively
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(inet_agent_name(c.headers), c.agent);
  }
}

TEST(UrlParts, Table) {
  struct Case {
    Text url, host, host_port;
    int port;
    Text path;
  };
  // The host is lower-cased while the path keeps its case. A missing scheme counts as http and a
  // missing path as "/". A port written as -3 or 99999 gives the scheme's default, though the
  // host-with-port form still keeps it as written.
  const Case cases[] = {
      {"HTTP://Example.COM:81/A/b?C=1", "example.com", "example.com:81", 81, "/A/b?C=1"},
      {"https://share.example.com/iabc", "share.example.com", "share.example.com", 443, "/iabc"},
      {"http://example.com", "example.com", "example.com", 80, "/"},
      {"example.com/x", "example.com", "example.com", 80, "/x"},
      {"http://127.0.0.1:8080", "127.0.0.1", "127.0.0.1:8080", 8080, "/"},
      // Not a port: the scheme's own.
      {"C:-3", "c", "c:-3", 80, "/"},
      {"https://h:99999/", "h", "h:99999", 443, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_host(c.url), c.host);
    EXPECT_EQ(url_host(c.url, true), c.host_port);
    EXPECT_EQ(url_port(c.url), c.port);
    EXPECT_EQ(url_path(c.url), c.path);
  }
}

// A redirect's target against the URL that answered it (RFC 3986 section 5.4's
// examples among them); raw UTF-8 passes through.
TEST(ResolveUrl, Table) {
  const std::string base = "http://a/b/c/d;p?q";
  struct Case {
    std::string base, reference, resolved;
  };
  const Case cases[] = {
      {base, "g:h", "g:h"},
      {base, "g", "http://a/b/c/g"},
      {base, "./g", "http://a/b/c/g"},
      {base, "g/", "http://a/b/c/g/"},
      {base, "/g", "http://a/g"},
      {base, "//g", "http://g"},
      {base, "?y", "http://a/b/c/d;p?y"},
      {base, "g?y", "http://a/b/c/g?y"},
      {base, "#s", "http://a/b/c/d;p?q#s"},
      {base, "g#s", "http://a/b/c/g#s"},
      {base, ";x", "http://a/b/c/;x"},
      {base, "", "http://a/b/c/d;p?q"},
      {base, ".", "http://a/b/c/"},
      {base, "..", "http://a/b/"},
      {base, "../g", "http://a/b/g"},
      {base, "../../g", "http://a/g"},
      {base, "../../../g", "http://a/g"},
      {base, "/./g", "http://a/g"},
      {base, "g/../h", "http://a/b/c/h"},
      {"https://h:8443/file/t1?x=1", "/dl/t1/报告中衡", "https://h:8443/dl/t1/报告中衡"},
      {"https://h:8443/file/t1", "../dl/t1/报告中衡", "https://h:8443/dl/t1/报告中衡"},
      {"http://h", "a.zip", "http://h/a.zip"},
      {"http://h?q", "a.zip", "http://h/a.zip"},
      {"http://h/x/", "https://other/y", "https://other/y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.reference);
    EXPECT_EQ(resolve_url(c.base, c.reference), c.resolved);
  }
}

TEST(HeaderLines, SplitTrimmedAndNamed) {
  // Text is split at CRLF. Empty lines and lines without a colon are dropped. Blanks around the
  // name and the value go, but inner ones stay. An empty value comes out as the name followed by a
  // semicolon.
  EXPECT_EQ(header_lines_of("A: 1\r\n\r\n B :  two words \r\nno colon\r\nEmpty:"),
            (std::vector<std::string>{"A: 1", "B: two words", "Empty;"}));
  EXPECT_EQ(std::string(method_name(1)), "POST");
  // Method 1 is POST; an unlisted number such as 9 gives GET.
  EXPECT_EQ(std::string(method_name(9)), "GET");
}

}  // namespace
}  // namespace quarrow::net
