/*
 * Parses a request head from a byte buffer into an HttpRequest and chooses the body framing from
 * its headers. The caller retries parse_request_head as bytes arrive until it is no longer
 * incomplete. It then builds a BodyDecoder from the RequestHead and feeds it the bytes after
 * h.size. The decoder walks its states as input comes, possibly over many calls. Both stages
 * refuse with an HTTP status: 400 malformed, 413 too large, 431 head too long, 501 unsupported
 * coding.
 */
#include "request_parser.h"

#include <algorithm>

#include "http_text.h"

namespace qs {

namespace {

// Longest accepted chunk-size line, extensions included.
constexpr size_t kMaxChunkLine = 1024;
constexpr size_t kMaxHeaderLines = 256;

RequestHead refuse(int status) {
  RequestHead h;
  h.status = ParseStatus::error;
  h.error_status = status;
  return h;
}

// Rejects an empty target and any byte that is a control character, space or DEL.
bool bad_target(std::string_view target) {
  return target.empty() || std::any_of(target.begin(), target.end(), [](char c) {
           return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
         });
}

// Path and query of the target; an absolute-form target loses its scheme and authority.
void split_target(HttpRequest& req) {
  std::string t = req.target;
  if (t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0) {
    size_t slash = t.find('/', t.find("//") + 2);
    t = slash == std::string::npos ? "/" : t.substr(slash);
  }
  size_t q = t.find('?');
  req.path = t.substr(0, q);
  req.query = q == std::string::npos ? std::string() : t.substr(q + 1);
}

}  // namespace

RequestHead parse_request_head(std::string_view data, HttpRequest& req) {
  // Empty lines before the request line are tolerated (RFC 9112 section 2.2).
  size_t start = 0;
  while (data.substr(start, 2) == "\r\n") start += 2;
  size_t end = data.find("\r\n\r\n", start);
  if (end == std::string_view::npos) {
    // The blank line may still begin in the last three bytes: refuse only what is too long already,
    // so a head reads the same however it is split.
    if (data.size() > kMaxHeadBytes + 3) return refuse(431);
    return {};
  }
  // end is measured from the start of data, so any skipped leading blank lines count toward the
  // limit.
  if (end > kMaxHeadBytes) return refuse(431);

  std::string_view head = data.substr(start, end - start);
  size_t eol = head.find("\r\n");
  std::string_view request_line = head.substr(0, eol);
  std::string_view rest = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);

  size_t sp1 = request_line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : request_line.find(' ', sp1 + 1);
  // The request line needs exactly two spaces. "GET / HTTP/1.1" passes; fewer spaces or a third
  // space gives 400.
  if (sp2 == std::string_view::npos || request_line.find(' ', sp2 + 1) != std::string_view::npos) return refuse(400);
  req.method = request_line.substr(0, sp1);
  req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  req.version = request_line.substr(sp2 + 1);
  if (!is_token(req.method) || bad_target(req.target) || (req.version != "HTTP/1.1" && req.version != "HTTP/1.0"))
    return refuse(400);
  req.header_lines.clear();
  while (!rest.empty()) {
    size_t e = rest.find("\r\n");
    std::string_view line = rest.substr(0, e);
    rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
    std::string_view n, v;
    // Refuses folded continuation lines, lines without a valid "name: value", stray CR, LF or NUL,
    // and any header line beyond the 256th.
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || !split_header(line, n, v) ||
        line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
        req.header_lines.size() >= kMaxHeaderLines)
      return refuse(400);
    req.header_lines.emplace_back(line);
  }
  split_target(req);

  RequestHead h;
  h.status = ParseStatus::ok;
  // The size includes skipped leading blank lines and the final CRLFCRLF, so the body begins at
  // data[size].
  h.size = end + 4;
  // Transfer-Encoding wins and any Content-Length is then ignored. Only a list ending in chunked
  // is accepted: "gzip, chunked" is chunked, while "chunked, gzip" gives 501.
  if (auto te = req.header("Transfer-Encoding")) {
    std::string_view tev = *te;
    size_t comma = tev.rfind(',');
    std::string_view last = trim_blanks(comma == std::string_view::npos ? tev : tev.substr(comma + 1));
    if (!iequals(last, "chunked")) return refuse(501);
    h.chunked = true;
  } else {
    const auto lengths = req.headers("Content-Length");
    for (size_t i = 0; i < lengths.size(); ++i) {
      uint64_t v;
      // Repeated Content-Length headers must all parse and agree. "5" and "5" pass; "5" and "6"
      // give 400.
      if (!parse_dec(lengths[i], v) || (i > 0 && v != h.length)) return refuse(400);
      h.length = v;
    }
    if (h.length > kMaxBodyBytes) return refuse(413);
  }
  auto expect = req.header("Expect");
  // Only an HTTP/1.1 request that has a body to wait for gets the 100-continue treatment.
  h.expect_continue = expect && iequals(*expect, "100-continue") && req.version == "HTTP/1.1" &&
                      (h.chunked || h.length > 0);
  return h;
}

bool wants_keep_alive(const HttpRequest& req) {
  auto connection = req.header("Connection");
  // HTTP/1.1 stays open unless it sends "close"; HTTP/1.0 stays open only with "keep-alive".
  if (req.version == "HTTP/1.1") return !(connection && iequals(*connection, "close"));
  return connection && iequals(*connection, "keep-alive");
}

BodyDecoder::BodyDecoder(const RequestHead& head)
    : chunked_(head.chunked),
      state_(head.chunked ? State::size_line : head.length > 0 ? State::data : State::done),
      left_(head.chunked ? 0 : head.length) {}

ParseStatus BodyDecoder::fail(int status) {
  error_status_ = status;
  return ParseStatus::error;
}

// Runs the state machine until it needs more input, fails or finishes. used adds up what every
// state consumed during this one call.
ParseStatus BodyDecoder::feed(std::string_view data, size_t& used) {
  used = 0;
  for (;;) {
    std::string_view in = data.substr(used);
    switch (state_) {
      case State::done:
        return error_status_ ? ParseStatus::error : ParseStatus::ok;
      case State::data: {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left_, in.size()));
        body_.append(in.data(), n);
        used += n;
        left_ -= n;
        // Part of the body or chunk is still due; left_ carries the remainder to the next call.
        if (left_ > 0) return ParseStatus::incomplete;
        state_ = chunked_ ? State::data_end : State::done;
        break;
      }
      case State::data_end:
        if (in.size() < 2) return ParseStatus::incomplete;
        // Every chunk's data must be followed by exactly CRLF.
        if (in.substr(0, 2) != "\r\n") return fail(400);
        used += 2;
        state_ = State::size_line;
        break;
      case State::size_line: {
        size_t eol = in.find("\r\n");
        if (eol == std::string_view::npos) {
          // A line of kMaxChunkLine bytes may still have its CR here waiting for the LF. Only
          // input beyond that is surely too long.
          if (in.size() > kMaxChunkLine + 1) return fail(400);
          return ParseStatus::incomplete;
        }
        if (eol > kMaxChunkLine) return fail(400);
        std::string_view line = in.substr(0, eol);
        // Extensions after ';' are dropped, so "1a;x=y" reads as 26 bytes.
        line = trim_blanks(line.substr(0, line.find(';')));
        uint64_t size;
        if (!parse_hex(line, size)) return fail(400);
        used += eol + 2;
        // The zero-size chunk ends the data. Trailer lines that follow are skipped up to an empty
        // line.
        if (size == 0) {
          state_ = State::trailer;
          break;
        }
        // The limit applies to the running total across all chunks, not to each chunk alone.
        if (body_.size() + size > kMaxBodyBytes) return fail(413);
        left_ = size;
        state_ = State::data;
        break;
      }
      case State::trailer: {
        size_t eol = in.find("\r\n");
        if (eol == std::string_view::npos) {
          // Trailer lines together are held to the same limit as a head.
          if (trailer_bytes_ + in.size() > kMaxHeadBytes) return fail(400);
          return ParseStatus::incomplete;
        }
        used += eol + 2;
        trailer_bytes_ += eol + 2;
        if (trailer_bytes_ > kMaxHeadBytes) return fail(400);
        if (eol == 0) state_ = State::done;
        break;
      }
    }
  }
}

}  // namespace qs
