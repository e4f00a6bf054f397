// A client of the API of whatever keeps a run directory's queue (the daemon,
// or the desktop program with 远程控制 on): found through the run directory
// (its lock, its address and its token) and called over HTTP on this machine.
#pragma once

#include <optional>
#include <string>

#include "core/text/text.h"
#include "daemon/json_rpc.h"

namespace quarrow::daemon {

enum class ClientFailure {
  none,
  nothing_running,  // no program keeps the queue, or it serves no API
  refused,          // the server refused the request (the token, the origin)
  not_understood,   // an answer that is no JSON-RPC response
  error,            // the method's error
};

struct RpcReply {
  Json result;
  ClientFailure failure = ClientFailure::none;
  std::string message;  // what failed, in words (UTF-8)
  int code = 0;         // the JSON-RPC error code of an error
  bool ok() const { return failure == ClientFailure::none; }
};

class RpcClient {
 public:
  // The program serving the run directory's queue; nothing, with the words
  // why in `why_not`, when none does.
  static std::optional<RpcClient> find(const Text& run_dir, RpcReply* why_not);

  RpcReply call(const std::string& method, const Json& params = Json::object()) const;
  const std::string& base_url() const { return base_url_; }

 private:
  RpcClient(std::string base_url, std::string token) : base_url_(std::move(base_url)), token_(std::move(token)) {}
  std::string base_url_;
  std::string token_;
};

}  // namespace quarrow::daemon
