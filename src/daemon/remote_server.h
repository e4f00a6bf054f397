// The HTTP server both programs run for remote clients, on threads of its
// own: the web page at "/", JSON-RPC 2.0 at POST /rpc and the event stream
// (Server-Sent Events) at GET /events, over one download engine. Every API
// request needs the token; a request from another web site's page is refused.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "daemon/engine_methods.h"

namespace quarrow::daemon {

struct ServerOptions {
  std::string address = "127.0.0.1";  // an IPv4 or IPv6 address, or a host name
  int port = 0;                       // 0: any free port
  std::string token;
  // Origins besides the server's own that may use the API, as a TLS proxy in
  // front serves the page ("https://nas.example"); their hosts pass as Host.
  std::vector<std::string> origins;
  // One line per request answered, called on the server's threads; may be empty.
  std::function<void(const std::string& line)> log;
};

class RemoteServer {
 public:
  // `api.stopping` is the server's own and need not be set.
  RemoteServer(EngineApi api, ServerOptions options);
  // Stops first when still serving.
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  // Binds and starts serving; false with why (UTF-8) when the address cannot be used.
  bool start(std::string* error);
  // Ends every request and stream under way (an add's requests are cancelled)
  // and joins the server's threads.
  void stop();

  int port() const;
  // Where a client on this machine reaches it: "http://127.0.0.1:PORT/".
  std::string base_url() const;
  // The page with the token after "#": the browser keeps it and never sends it.
  std::string page_url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarrow::daemon
