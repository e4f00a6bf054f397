/*
 * Accepts IPv4 connections on a thread of its own and serves each one on a dedicated thread,
 * optionally behind a TLS handshake. listen() must come before start(). stop() wakes the accept
 * thread and every connection with shutdown() and joins them all. Connections live in a std::list
 * under mutex_, whose nodes keep their addresses, so each thread can hold a pointer to its own
 * entry; reap() joins finished ones on each later accept. Each connection reads requests, runs the
 * handler and writes answers until either side asks to close.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "request_parser.h"
#include "response_writer.h"
#include "stream.h"
#include "tls.h"

namespace qs {

namespace {

// Reads what has arrived into buf; false on end of input, error or time-out.
bool fill(Stream& stream, std::string& buf) {
  // Takes at most 64 KiB per call; a partial read is fine because the parsers simply ask for more.
  char chunk[65536];
  ssize_t n = stream.receive(chunk, sizeof chunk);
  if (n <= 0) return false;
  buf.append(chunk, static_cast<size_t>(n));
  return true;
}

}  // namespace

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::listen(const std::string& ip, uint16_t port, std::string* error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
    if (error) *error = "bad address " + ip;
    ::close(fd);
    return false;
  }
  // Allows a backlog of 128 pending connections.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    if (error) *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  // With port 0 the kernel picks the port, and getsockname reads it back for port().
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listen_fd_ = fd;
  return true;
}

void HttpServer::start() {
  running_ = true;
  accept_thread_ = std::thread([this] { accept_loop(); });
}

void HttpServer::stop() {
  // When not running there is no thread to join, but a socket from listen() without start() still
  // needs closing. A second stop() finds -1 and does nothing.
  if (!running_.exchange(false)) {
    if (listen_fd_ >= 0) {
      ::close(listen_fd_);
      listen_fd_ = -1;
    }
    return;
  }
  // shutdown() wakes a thread blocked in accept() or recv() on Linux.
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable()) accept_thread_.join();
  ::close(listen_fd_);
  listen_fd_ = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Wakes each connection thread blocked in recv. This runs under mutex_, so a descriptor that
    // serve() has already closed and set to -1 is never touched.
    for (auto& c : conns_)
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  }
  reap(true);
}

void HttpServer::reset_counters() {
  connections_ = 0;
  file_bytes_ = 0;
}

void HttpServer::reap(bool all) {
  std::list<Connection> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = conns_.begin(); it != conns_.end();) {
      auto next = std::next(it);
      // splice moves list nodes without copying, so the Connection objects that threads point to
      // stay in place.
      if (all || it->done) finished.splice(finished.end(), conns_, it);
      it = next;
    }
  }
  // Joining happens outside the lock, because serve() takes mutex_ on its way out and a join made
  // while holding it would deadlock.
  for (auto& c : finished)
    if (c.thread.joinable()) c.thread.join();
}

void HttpServer::accept_loop() {
  while (running_) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (!running_) break;
      // When out of descriptors, the loop waits 50 ms and retries. Any other error ends the loop.
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      break;
    }
    ++connections_;
    // Joins the threads of connections finished so far, so the list holds few dead entries.
    reap(false);
    char ip[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // 120-second receive and send timeouts make a silent client's recv or send fail, which ends
    // its thread.
    timeval tv{120, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // The value is read once so that SO_SNDBUF and the file step agree even if set_send_buffer
    // runs at the same time.
    const int send_buffer = send_buffer_;
    if (send_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    uint64_t seq = ++next_conn_;
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock stop() uses, so a connection accepted once stopping has begun is
    // closed instead of served.
    if (!running_) {
      ::close(fd);
      break;
    }
    conns_.emplace_back();
    Connection* conn = &conns_.back();
    conn->fd = fd;
    conn->thread = std::thread([this, conn, seq, peer_ip = std::string(ip), send_buffer] {
      serve(conn, seq, peer_ip, static_cast<size_t>(send_buffer));
    });
  }
}

void HttpServer::serve(Connection* conn, uint64_t seq, std::string peer, size_t file_step) {
  // The handshake runs here, not in the accept loop, so a slow or refusing
  // client holds up nobody else.
  std::unique_ptr<Stream> stream = tls_ ? tls_->accept(conn->fd) : std::make_unique<PlainStream>(conn->fd);
  // A null stream means the TLS handshake failed, and the socket is just closed.
  if (stream) {
    serve_requests(*stream, seq, peer, file_step);
    stream->finish();
    stream.reset();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ::close(conn->fd);
  conn->fd = -1;
  conn->done = true;
}

void HttpServer::serve_requests(Stream& stream, uint64_t seq, const std::string& peer, size_t file_step) {
  const WriteContext ctx{running_, file_bytes_, file_step};
  std::string buf;
  auto answer_error = [&](int status) {
    HttpResponse r = HttpResponse::html(status, std::string("<html><body><h1>") + std::to_string(status) + " " +
                                                    reason_phrase(status) + "</h1></body></html>");
    r.close = true;
    write_response(stream, nullptr, r, ctx);
  };

  while (running_) {
    HttpRequest req;
    RequestHead head;
    // Reads until the whole header block is parsed. End of input or a timeout drops the connection
    // without an answer.
    while ((head = parse_request_head(buf, req)).status == ParseStatus::incomplete)
      if (!fill(stream, buf)) return;
    // A malformed head gets an error page with close set, which ends the connection.
    if (head.status == ParseStatus::error) return answer_error(head.error_status);
    buf.erase(0, head.size);
    req.peer_ip = peer;
    req.connection = seq;

    // 100 Continue is sent only when no body bytes have arrived yet, since a client already
    // sending its body needs no prompt.
    if (head.expect_continue && buf.empty()) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      if (!stream.send_all(kContinue, sizeof kContinue - 1)) return;
    }
    BodyDecoder body(head);
    for (;;) {
      size_t used = 0;
      ParseStatus st = body.feed(buf, used);
      // Only the bytes the decoder used are removed; the rest belong to the next pipelined request
      // and stay in buf.
      buf.erase(0, used);
      if (st == ParseStatus::ok) break;
      if (st == ParseStatus::error) return answer_error(body.error_status());
      if (!fill(stream, buf)) return;
    }
    req.body = body.take_body();

    HttpResponse resp;
    try {
      resp = handler_(req);
    } catch (const std::exception&) {
      // An exception from the handler becomes a 500 that closes the connection.
      resp = HttpResponse::html(500, "<html><body><h1>500 Internal Server Error</h1></body></html>");
      resp.close = true;
    }
    // A close-framed body can end only by closing. An HTTP/1.0 client staying open is told so
    // explicitly.
    if (!wants_keep_alive(req) || resp.framing == BodyFraming::close) resp.close = true;
    else if (req.version == "HTTP/1.0" && !resp.close) resp.add_header("Connection", "keep-alive");
    // Stops after a failed write or a closing answer. Otherwise the loop parses the next request
    // from what is left in buf.
    if (!write_response(stream, &req, resp, ctx) || resp.close) return;
  }
}

}  // namespace qs
