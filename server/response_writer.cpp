#include "response_writer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "http_text.h"
#include "pacer.h"

namespace qs {

namespace {

// Chunks of a chunked file body; a paced body uses its slices instead.
constexpr size_t kChunkBytes = 1 << 20;
// A file body leaves in steps of this much, counted as they go, so the byte
// counters follow a client that reads slowly (one sendfile of the whole body
// would count it only at its end).
constexpr size_t kFileStep = 128 << 10;

std::string header_block(const HttpResponse& resp, uint64_t body_length) {
  std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason_phrase(resp.status) + "\r\n";
  if (!resp.has_header("Date")) out += "Date: " + http_date(time(nullptr)) + "\r\n";
  out += "Server: quarrow-server\r\n";
  for (const auto& line : resp.header_lines) out += line + "\r\n";
  if (resp.framing == BodyFraming::length && !resp.has_header("Content-Length"))
    out += "Content-Length: " + std::to_string(body_length) + "\r\n";
  if (resp.framing == BodyFraming::chunked) out += "Transfer-Encoding: chunked\r\n";
  if (resp.close) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

// Everything that leaves goes through the pacer, in its slices.
class PacedSender {
 public:
  PacedSender(Stream& out, uint64_t rate, const WriteContext& ctx)
      : out_(out), pacer_(rate, ctx.running), step_(ctx.file_step > 0 ? std::min(ctx.file_step, kFileStep) : kFileStep) {}

  // How much of a file leaves at once.
  size_t step() const { return step_; }

  bool text(std::string_view s) {
    while (!s.empty()) {
      const size_t n = pacer_.slice(s.size());
      if (!pacer_.wait() || !out_.send_all(s.data(), n)) return false;
      pacer_.count(n);
      s.remove_prefix(n);
    }
    return true;
  }

  template <typename OnSent>
  bool file(int fd, uint64_t offset, uint64_t length, OnSent on_sent) {
    while (length > 0) {
      const size_t want = pacer_.slice(static_cast<size_t>(std::min<uint64_t>(length, step_)));
      if (!pacer_.wait()) return false;
      const ssize_t n = out_.send_file(fd, offset, want);
      if (n <= 0) return false;  // an error, or the file shrank under us
      pacer_.count(static_cast<uint64_t>(n));
      on_sent(static_cast<uint64_t>(n));
      offset += static_cast<uint64_t>(n);
      length -= static_cast<uint64_t>(n);
    }
    return true;
  }

  size_t slice(size_t wanted) const { return pacer_.slice(wanted); }

 private:
  Stream& out_;
  Pacer pacer_;
  size_t step_;
};

bool send_body_steps(PacedSender& send, HttpResponse& resp, uint64_t budget,
                     const std::function<void(uint64_t)>& on_sent) {
  const bool chunked = resp.framing == BodyFraming::chunked;
  uint64_t done = 0;
  while (done < budget) {
    // A chunk never runs past the cut, so a cut body ends on a whole chunk.
    size_t n = static_cast<size_t>(std::min<uint64_t>(budget - done, chunked ? kChunkBytes : send.step()));
    if (chunked) {
      n = send.slice(n);
      char size_line[24];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
      if (!send.text(size_line)) return false;
    }
    const bool ok = resp.file ? send.file(resp.file->fd(), resp.file_offset + done, n, on_sent)
                              : send.text(std::string_view(resp.body).substr(static_cast<size_t>(done), n));
    if (!ok || (chunked && !send.text("\r\n"))) return false;
    done += n;
  }
  return true;
}

bool send_body(PacedSender& send, HttpResponse& resp, uint64_t budget, const WriteContext& ctx) {
  const std::function<void(uint64_t)> on_sent = [&](uint64_t n) {
    if (n == 0) return;
    ctx.file_bytes += n;
    if (resp.on_file_bytes) resp.on_file_bytes(n);
  };
  return send_body_steps(send, resp, budget, on_sent);
}

}  // namespace

bool write_response(Stream& out, const HttpRequest* req, HttpResponse& resp, const WriteContext& ctx) {
  const bool head = req && req->method == "HEAD";
  const uint64_t body_length = resp.file ? resp.file_length : resp.body.size();
  if (resp.framing == BodyFraming::close) resp.close = true;
  std::string block = header_block(resp, body_length);
  const uint64_t budget = head ? 0 : resp.cut_after ? std::min(*resp.cut_after, body_length) : body_length;
  const bool cut_short = !head && resp.cut_after && *resp.cut_after < body_length;

  if (!resp.file && resp.framing != BodyFraming::chunked && !resp.rate && !resp.trickle) {
    block.append(resp.body, 0, static_cast<size_t>(budget));
    if (!out.send_all(block.data(), block.size())) return false;
  } else {
    // A trickle paces everything, header block and framing included; a rate only the body.
    const uint64_t rate = resp.trickle ? (resp.rate ? std::min(resp.rate, resp.trickle) : resp.trickle) : resp.rate;
    PacedSender send(out, rate, ctx);
    const bool block_sent = resp.trickle ? send.text(block) : out.send_all(block.data(), block.size());
    if (!block_sent || !send_body(send, resp, budget, ctx)) return false;
    if (resp.framing == BodyFraming::chunked && !head && !cut_short && !send.text("0\r\n\r\n")) return false;
  }
  if (cut_short) {
    resp.close = true;
    return false;
  }
  return true;
}

}  // namespace qs
