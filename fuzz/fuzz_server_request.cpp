#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "byte_range.h"
#include "request_parser.h"

namespace {

// What the emulator makes of the input: every request it reads, and how the input ends.
std::string read_requests(const std::string& input, size_t piece) {
  std::string out, buf;
  size_t fed = 0;
  auto more = [&] {
    if (fed >= input.size()) return false;
    const size_t n = std::min(piece, input.size() - fed);
    buf.append(input, fed, n);
    fed += n;
    return true;
  };
  for (;;) {
    qs::HttpRequest req;
    qs::RequestHead head;
    while ((head = qs::parse_request_head(buf, req)).status == qs::ParseStatus::incomplete)
      if (!more()) return out + (buf.empty() ? "|end" : "|waiting");
    if (head.status == qs::ParseStatus::error) return out + "|refused " + std::to_string(head.error_status);
    if (head.size > buf.size()) abort();
    buf.erase(0, head.size);
    qs::BodyDecoder body(head);
    for (;;) {
      size_t used = 0;
      const qs::ParseStatus st = body.feed(buf, used);
      if (used > buf.size()) abort();
      buf.erase(0, used);
      if (st == qs::ParseStatus::ok) break;
      if (st == qs::ParseStatus::error) return out + "|refused " + std::to_string(body.error_status());
      if (!more()) return out + "|waiting";
    }
    const std::string b = body.take_body();
    if (b.size() > qs::kMaxBodyBytes || (!head.chunked && b.size() != head.length)) abort();

    // What the share host does with the headers of a direct file request.
    const uint64_t file_size = b.size() * 7;
    if (auto range = req.header("Range")) {
      const qs::ByteRange r = qs::parse_range(*range, file_size);
      if (r.kind == qs::ByteRange::partial && (r.first > r.last || r.last >= file_size)) abort();
    }
    if (auto if_range = req.header("If-Range")) qs::if_range_holds(*if_range, {"\"1-1-1\"", 784111777});
    qs::wants_keep_alive(req);

    out += "|" + req.method + " " + req.target + " " + req.version + " " + req.path + "?" + req.query;
    for (const auto& line : req.header_lines) out += "\n" + line;
    out += "\n\n" + b;
  }
}

}  // namespace

// The first byte sets the size of the pieces the rest arrives in; a request
// must read the same in pieces as in one block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 97;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (read_requests(input, piece) != read_requests(input, input.size() + 1)) abort();
  return 0;
}
