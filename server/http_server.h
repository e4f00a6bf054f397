// A small HTTP/1.1 server: one thread per connection, keep-alive, request
// header lines kept exactly as received (name case and order), bodies by
// Content-Length or chunked, answers from memory or streamed from a file,
// over plain TCP or TLS.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "http_message.h"

namespace qs {

class Stream;
class TlsContext;

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit HttpServer(Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serve HTTPS with this certificate; call before start().
  void use_tls(std::shared_ptr<const TlsContext> tls) { tls_ = std::move(tls); }
  bool tls() const { return tls_ != nullptr; }
  // Binds and listens; port 0 picks a free one.
  bool listen(const std::string& ip, uint16_t port, std::string* error);
  uint16_t port() const { return port_; }
  bool running() const { return running_; }
  void start();
  void stop();

  // The kernel's send buffer (SO_SNDBUF) of connections accepted from now on,
  // and their file step: the bytes counted as sent then stay close to what a
  // slow reader took. 0 leaves the kernel's own, which on loopback grows to
  // megabytes.
  void set_send_buffer(int bytes) { send_buffer_ = bytes; }
  uint64_t connections_accepted() const { return connections_.load(); }
  uint64_t file_bytes_sent() const { return file_bytes_.load(); }
  void reset_counters();

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    bool done = false;
  };

  void accept_loop();
  // A connection with a send buffer of its own sends files in steps no
  // larger (`file_step`; 0: the default step), so its counters follow its reader.
  void serve(Connection* conn, uint64_t seq, std::string peer, size_t file_step);
  void serve_requests(Stream& stream, uint64_t seq, const std::string& peer, size_t file_step);
  void reap(bool all);

  Handler handler_;
  std::shared_ptr<const TlsContext> tls_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread accept_thread_;
  std::atomic<bool> running_{false};
  std::atomic<int> send_buffer_{0};
  std::atomic<uint64_t> connections_{0};
  std::atomic<uint64_t> file_bytes_{0};
  std::atomic<uint64_t> next_conn_{0};
  std::mutex mutex_;
  std::list<Connection> conns_;
};

}  // namespace qs
