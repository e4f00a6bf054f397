// JSON-RPC 2.0 over request bodies: a table of methods by name, requests
// (single or batched) parsed and checked, each call answered with its result
// or an error object. Nothing here knows HTTP or the engine.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarrow::daemon {

using Json = nlohmann::json;

// The error codes of JSON-RPC 2.0, and this API's own.
namespace rpc_code {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int failed = -32000;  // the call was understood but could not be carried out
}  // namespace rpc_code

// Thrown by a method: becomes the call's error object.
struct RpcError {
  int code;
  std::string message;  // UTF-8
};

// A method takes the call's params (an object, an array, or null when none
// were given) and returns its result.
using RpcMethod = std::function<Json(const Json& params)>;

// Requests larger than this are refused whole.
inline constexpr size_t kMaxRequestBytes = 1 << 20;
// Calls in one batch at most.
inline constexpr size_t kMaxBatch = 100;

class RpcDispatcher {
 public:
  void add(std::string name, RpcMethod method);
  bool has(const std::string& name) const { return methods_.count(name) > 0; }

  // The answer to a request body: a response object, an array of them for a
  // batch, or "" when every call was a notification (no id). Never throws.
  std::string handle(std::string_view body) const;

 private:
  // A response object, or null for a notification.
  Json call(const Json& request) const;

  std::map<std::string, RpcMethod, std::less<>> methods_;
};

// An error response with a null id, as text (a refused request, a body too large).
std::string rpc_error_text(int code, const std::string& message);
// JSON text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string json_text(const Json& value);

}  // namespace quarrow::daemon
