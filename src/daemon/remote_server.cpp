/*
 * Runs the cpp-httplib server for the page, the RPC endpoint and the event stream. Impl owns the
 * engine API, the dispatcher, the event feed, the HTTP server and its listening thread. Every
 * request first passes check(), which applies the Host, Origin and token rules before routing.
 * start() installs the handlers, binds, and starts listening on its own thread. stop() raises the
 * stopping flag, closes the feed so open streams end, then stops the server and joins its thread.
 */
#include "daemon/remote_server.h"

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include <httplib.h>

#include "daemon/event_feed.h"
#include "daemon/json_rpc.h"
#include "daemon/request_rules.h"
#include "daemon/web_assets.h"

namespace quarrow::daemon {
namespace {

// With at most kMaxStreams streams held open, at least four of the eight pool threads stay free
// for other requests.
constexpr size_t kThreads = 8;
// Event streams at once: the other threads stay free for calls.
constexpr int kMaxStreams = 4;
// How long an event stream waits for news before it sends a keep-alive comment.
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
constexpr char kJson[] = "application/json";
// Sent only with the page's assets; the API's responses do not carry it.
constexpr char kPagePolicy[] =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Only these paths need an allowed Origin and the token; the page's assets need neither.
bool api_path(const std::string& path) { return path == "/rpc" || path == "/events"; }

void refuse(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(rpc_error_text(rpc_code::invalid_request, why), kJson);
}

}  // namespace

struct RemoteServer::Impl {
  Impl(EngineApi engine_api, ServerOptions server_options)
      : api(std::move(engine_api)), options(std::move(server_options)), feed(*api.engine) {
    // The pointer is set before the methods are registered, so the registered methods see the
    // server's own flag.
    api.stopping = &stopping;
    add_engine_methods(rpc, api);
  }

  void install();
  bool proxied_host(const std::string& host) const {
    for (const std::string& origin : options.origins)
      if (host_of_origin(origin) == host_of_origin("http://" + host)) return true;
    return false;
  }
  httplib::Server::HandlerResponse check(const httplib::Request& req, httplib::Response& res) const;
  void serve_events(httplib::Response& res);

  EngineApi api;
  ServerOptions options;
  std::atomic<bool> stopping{false};
  RpcDispatcher rpc;
  EventFeed feed;
  httplib::Server http;
  std::thread thread;
  std::atomic<int> streams{0};
  int port = 0;
  bool loopback = true;
};

httplib::Server::HandlerResponse RemoteServer::Impl::check(const httplib::Request& req, httplib::Response& res) const {
  using HR = httplib::Server::HandlerResponse;
  // A name that resolves to 127.0.0.1 is no way in while only this machine may connect.
  const std::string host = req.get_header_value("Host");
  // The Host check guards every path, the page included. A request without a Host header passes
  // this check.
  if (loopback && req.has_header("Host") && !loopback_host(host, port) && !proxied_host(host)) {
    refuse(res, 403, "forbidden: this server answers only under its own address");
    return HR::Handled;
  }
  if (!api_path(req.path)) return HR::Unhandled;
  const std::string origin = req.get_header_value("Origin");
  // A request without an Origin header passes this check. A browser's Origin must match the Host
  // or one of the listed origins.
  if (req.has_header("Origin") && !origin_allowed(origin, host) && !origin_listed(origin, options.origins)) {
    refuse(res, 403, "forbidden: a page of another origin may not use this API");
    return HR::Handled;
  }
  if (!bearer_matches(req.get_header_value("Authorization"), options.token)) {
    res.set_header("WWW-Authenticate", "Bearer");
    refuse(res, 401, "unauthorized: send the token of the run directory's rpc-token as \"Authorization: Bearer TOKEN\"");
    return HR::Handled;
  }
  return HR::Unhandled;
}

void RemoteServer::Impl::serve_events(httplib::Response& res) {
  // The counter is raised before the test, so concurrent requests cannot go past the limit. The
  // fifth request raises it to 5, is refused, and puts it back to 4.
  if (++streams > kMaxStreams) {
    --streams;
    refuse(res, 503, "too many event streams at once");
    return;
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Accel-Buffering", "no");
  // The reader is held by a shared_ptr, so every call of the content provider works on the same
  // revision and timing.
  auto reader = std::make_shared<EventFeed::Reader>();
  res.set_chunked_content_provider(
      "text/event-stream",
      [this, reader](size_t, httplib::DataSink& sink) {
        std::optional<std::string> message =
            feed.next(*reader, std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAliveEvery));
        // nullopt means the feed was closed; the stream is then ended cleanly, not failed.
        if (!message) {
          sink.done();
          return true;
        }
        // An empty message, which next() returns when the wait ended with nothing new, becomes an
        // SSE comment line that clients ignore.
        const std::string chunk = message->empty() ? ": keep-alive\n\n" : "event: update\ndata: " + *message + "\n\n";
        // A client that does not read fails the write after the write timeout, which ends the stream.
        return sink.write(chunk.data(), chunk.size());
      },
      [this](bool) { --streams; });
}

void RemoteServer::Impl::install() {
  http.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // Not SO_REUSEPORT: a second program must not be able to share the port.
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A body over this limit gets status 413, which the error handler below turns into a JSON-RPC
  // error.
  http.set_payload_max_length(kMaxRequestBytes);
  http.set_read_timeout(5, 0);
  http.set_write_timeout(2, 0);
  http.set_keep_alive_timeout(2);
  http.set_keep_alive_max_count(100);
  // check() runs before any route. A Handled result ends the request with the response that
  // check() filled in.
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return check(req, res); });
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    using HR = httplib::Server::HandlerResponse;
    if (res.status == 413) {
      res.set_content(rpc_error_text(rpc_code::invalid_request, "request too large: over 1 MiB"), kJson);
      return HR::Handled;
    }
    // Responses that already carry a body, such as those from refuse(), pass through unchanged.
    if (res.body.empty()) {
      res.set_content(res.status == 404 ? "not found\n" : "refused\n", "text/plain; charset=utf-8");
      return HR::Handled;
    }
    return HR::Unhandled;
  }));
  http.Post("/rpc", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string answer = rpc.handle(req.body);
    // An empty answer means the body held only notifications, so nothing is sent back.
    if (answer.empty()) res.status = 204;
    else res.set_content(answer, kJson);
    res.set_header("Cache-Control", "no-store");
  });
  http.Get("/events", [this](const httplib::Request&, httplib::Response& res) { serve_events(res); });
  // This matches a single path segment, "/" included, and web_asset() decides whether that path
  // exists.
  http.Get(R"(/[A-Za-z0-9._-]*)", [](const httplib::Request& req, httplib::Response& res) {
    const std::optional<WebAsset> asset = web_asset(req.path);
    if (!asset) {
      res.status = 404;
      return;
    }
    res.set_content(asset->bytes.data(), asset->bytes.size(), asset->content_type);
    res.set_header("Content-Security-Policy", kPagePolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-cache");
  });
  if (options.log)
    http.set_logger([log = options.log](const httplib::Request& req, const httplib::Response& res) {
      log(req.method + " " + req.path + " " + std::to_string(res.status) + " (" + req.remote_addr + ")");
    });
}

RemoteServer::RemoteServer(EngineApi api, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(api), std::move(options))) {}

RemoteServer::~RemoteServer() { stop(); }

bool RemoteServer::start(std::string* error) {
  Impl& s = *impl_;
  // Once the listening thread exists, a later start() succeeds without binding again.
  if (s.thread.joinable()) return true;
  s.install();
  std::string address = s.options.address;
  // The brackets of an IPv6 literal are removed before the bind and the loopback test: "[::1]"
  // becomes "::1".
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  s.loopback = loopback_address(address);
  if (s.options.port == 0) {
    s.port = s.http.bind_to_any_port(address);
  } else {
    // bind_to_port() returns only success or failure, so the requested port is kept when it
    // succeeds and -1 marks a failure.
    s.port = s.http.bind_to_port(address, s.options.port) ? s.options.port : -1;
  }
  if (s.port <= 0) {
    if (error) *error = "cannot listen on " + s.options.address + ":" + std::to_string(s.options.port) +
                        " (the address is not this machine's, or the port is taken)";
    return false;
  }
  // The thread holds `s` by reference; the Impl lives behind a unique_ptr, so its address stays
  // fixed until the destructor has joined.
  s.thread = std::thread([&s] { s.http.listen_after_bind(); });
  // A stop before the listening loop runs would go unnoticed by it, and the join would wait for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // After at most ten seconds this returns true even if the loop is not yet running.
  while (!s.http.is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void RemoteServer::stop() {
  Impl& s = *impl_;
  // The flag and the feed are closed even when the server was never started. Open streams then end
  // on their own, so their threads can finish before the join.
  s.stopping = true;
  s.feed.close();
  if (!s.thread.joinable()) return;
  s.http.stop();
  s.thread.join();
}

int RemoteServer::port() const { return impl_->port; }

std::string RemoteServer::base_url() const {
  std::string address = impl_->options.address;
  if (address.size() > 2 && address.front() == '[') address = address.substr(1, address.size() - 2);
  return "http://" + reachable_host(address) + ":" + std::to_string(impl_->port) + "/";
}

std::string RemoteServer::page_url() const { return base_url() + "#" + impl_->options.token; }

}  // namespace quarrow::daemon
