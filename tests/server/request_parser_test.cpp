// The request parser on its own: a request split anywhere reads the same as
// in one piece, and each refusal comes with its status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request_parser.h"

namespace quarrow::test {
namespace {

// Collects the outcome of one run over an input: the requests read in order, then either a refusal
// or an unfinished tail.
struct Parsed {
  std::vector<std::string> requests;  // "METHOD TARGET [headers] body" per request
  int error = 0;                      // the refusal status, 0 if none
  bool waiting = false;               // the input ended inside a request
};

// Feeds `input` in pieces of `piece` bytes, as the server receives it.
Parsed parse_in_pieces(const std::string& input, size_t piece) {
  Parsed out;
  std::string buf;
  size_t fed = 0;
  // Appends at most `piece` bytes, because append with a count past the end takes only what is
  // left. `fed` advances by the same amount. For example, 10 bytes in pieces of 4 arrive as 4, 4
  // and 2. Returns false once everything has been fed.
  auto more = [&] {
    if (fed >= input.size()) return false;
    buf.append(input, fed, piece);
    fed += std::min(piece, input.size() - fed);
    return true;
  };
  for (;;) {
    qs::HttpRequest req;
    qs::RequestHead head;
    // The head is parsed again over the whole buffer after each piece. Incomplete means more bytes
    // are needed and nothing was taken out.
    while ((head = qs::parse_request_head(buf, req)).status == qs::ParseStatus::incomplete) {
      if (!more()) {
        // An input that ends cleanly between requests leaves `buf` empty, so it does not count as
        // waiting.
        out.waiting = !buf.empty();
        return out;
      }
    }
    if (head.status == qs::ParseStatus::error) {
      out.error = head.error_status;
      return out;
    }
    // The first head.size bytes are the head. Erasing them puts the body at the front of `buf`,
    // where the decoder expects it.
    buf.erase(0, head.size);
    qs::BodyDecoder body(head);
    for (;;) {
      size_t used = 0;
      // `feed` reports in `used` how many bytes it took. The check makes sure it never claims more
      // than the buffer holds.
      qs::ParseStatus st = body.feed(buf, used);
      EXPECT_LE(used, buf.size());
      buf.erase(0, used);
      // On ok, any bytes the body did not use stay in `buf` and become the start of the next
      // request.
      if (st == qs::ParseStatus::ok) break;
      if (st == qs::ParseStatus::error) {
        out.error = body.error_status();
        return out;
      }
      if (!more()) {
        // Unlike the head case, this counts as waiting even with an empty buffer, because the body
        // is unfinished.
        out.waiting = true;
        return out;
      }
    }
    // Method, path, query and every header line, each followed by "|", are joined into one string,
    // so a single comparison covers all of them. The query keeps its "?" even when it is empty.
    std::string text = req.method + " " + req.path + "?" + req.query + " [";
    for (const auto& line : req.header_lines) text += line + "|";
    out.requests.push_back(text + "] " + body.take_body());
  }
}

TEST(RequestParser, ARequestSplitAnywhereReadsTheSame) {
  // The input has a blank line before the first request, an absolute URL target, chunk sizes with
  // an extension and a trailer, and two equal Content-Length lines. In the expected output, "/b"
  // is left of the absolute URL. Chunk size 3 gives "abc" and hex A gives 10 bytes, so the body is
  // "abc0123456789". The trailer does not appear among the header lines.
  const std::string pipeline =
      "\r\nGET /a?x=1 HTTP/1.1\r\nHost: h\r\n\r\n"
      "POST http://h/b HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello"
      "POST /c HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
      "3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n"
      "GET /d HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n";
  const std::vector<std::string> expected = {
      "GET /a?x=1 [Host: h|] ",
      "POST /b? [Content-Length: 5|] hello",
      "POST /c? [Transfer-Encoding: gzip, chunked|] abc0123456789",
      "GET /d? [Content-Length: 0|Content-Length: 0|] ",
  };
  // Pieces of 1 byte up to the whole input must all give the same four requests.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, pipeline.size()}) {
    SCOPED_TRACE(piece);
    Parsed p = parse_in_pieces(pipeline, piece);
    EXPECT_EQ(p.requests, expected);
    EXPECT_EQ(p.error, 0);
    EXPECT_FALSE(p.waiting);
  }
}

TEST(RequestParser, RefusalsAndUnfinishedInput) {
  using namespace std::string_literals;
  const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string many_headers = "GET / HTTP/1.1\r\n";
  // 257 header lines, which must be refused with 400.
  for (int i = 0; i < 257; ++i) many_headers += "X" + std::to_string(i) + ": 1\r\n";
  struct Case {
    std::string name, input;
    int error;
    bool waiting;
  };
  // Each case expects either an error status or an unfinished input, never both. The 70000-byte
  // head with no end gets 431. The hex size fffffffffff is refused with 413 before any chunk data
  // arrives.
  const Case cases[] = {
      {"no blank line yet", "GET / HTTP/1.1\r\nHost: h\r\n", 0, true},
      {"body not all there", "POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc", 0, true},
      {"chunk not all there", chunked + "5\r\nab", 0, true},
      {"no zero chunk", chunked + "2\r\nab\r\n", 0, true},
      {"trailer not ended", chunked + "0\r\nX: 1\r\n", 0, true},
      {"head too big", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a'), 431, false},
      {"257 header lines", many_headers + "\r\n", 400, false},
      {"bad chunk size", chunked + "zz\r\n", 400, false},
      {"chunk size line too long", chunked + std::string(2000, '1'), 400, false},
      {"chunk without its line end", chunked + "3\r\nabcXY", 400, false},
      {"trailers too big", chunked + "0\r\n" + std::string(70000, 'a'), 400, false},
      {"body over the limit", chunked + "fffffffffff\r\n", 413, false},
      {"length over the limit", "POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413, false},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400, false},
      {"unknown coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501, false},
      {"header with a NUL", "GET / HTTP/1.1\r\nA: \0\r\n\r\n"s, 400, false},
  };
  for (const auto& c : cases) {
    // Byte by byte only for short inputs: every piece makes the parser look again from the start.
    for (size_t piece : {c.input.size() < 5000 ? size_t{1} : size_t{1000}, size_t{4096}, c.input.size()}) {
      SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece));
      Parsed p = parse_in_pieces(c.input, piece);
      EXPECT_EQ(p.error, c.error);
      EXPECT_EQ(p.waiting, c.waiting);
      // None of these inputs may yield a request, including the ones that only wait.
      EXPECT_TRUE(p.requests.empty());
    }
  }
}

TEST(RequestParser, ExpectContinueOnlyForAnHttp11Body) {
  struct Case {
    std::string head;
    bool expect_continue;
  };
  // The header name and value match without regard to case. A head with no body, or an HTTP/1.0
  // request, gets no continue.
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", true},
      {"POST / HTTP/1.1\r\nexpect: 100-CONTINUE\r\nTransfer-Encoding: chunked\r\n\r\n", true},
      {"POST / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", false},
      {"POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    qs::HttpRequest req;
    // Each head is parsed in one call. head.size must cover the whole input, since nothing follows
    // the blank line.
    qs::RequestHead head = qs::parse_request_head(c.head, req);
    ASSERT_EQ(head.status, qs::ParseStatus::ok);
    EXPECT_EQ(head.size, c.head.size());
    EXPECT_EQ(head.expect_continue, c.expect_continue);
  }
}

}  // namespace
}  // namespace quarrow::test
