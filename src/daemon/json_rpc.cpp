/*
 * Parses JSON-RPC 2.0 bodies and dispatches each call to a method registered by name. handle()
 * checks the size, parses the body, and passes each single or batched request to call(). call()
 * validates id, version, method and params, runs the method, and turns its exceptions into error
 * objects. Notifications yield null, which handle() drops; if nothing remains, handle() returns
 * "".
 */
#include "daemon/json_rpc.h"

#include <exception>

namespace quarrow::daemon {
namespace {

Json error_object(int code, const std::string& message) { return {{"code", code}, {"message", message}}; }

Json response(const Json& id, const Json& error) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", error}};
}

// These are the id types JSON-RPC 2.0 allows; objects, arrays and booleans are refused.
bool valid_id(const Json& id) { return id.is_null() || id.is_string() || id.is_number(); }

}  // namespace

// An indent of -1 gives compact text, and the error handler replaces invalid UTF-8 instead of
// throwing.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string rpc_error_text(int code, const std::string& message) {
  return json_text(response(nullptr, error_object(code, message)));
}

void RpcDispatcher::add(std::string name, RpcMethod method) { methods_[std::move(name)] = std::move(method); }

std::string RpcDispatcher::handle(std::string_view body) const {
  // The size is checked before parsing, so an oversized body is never parsed.
  if (body.size() > kMaxRequestBytes) return rpc_error_text(rpc_code::invalid_request, "request too large: over 1 MiB");
  // The parser and the destructor keep their own stacks, so deep nesting cannot overflow this one.
  Json request = Json::parse(body, nullptr, false);
  // With exceptions disabled, a failed parse yields a discarded value instead of throwing.
  if (request.is_discarded()) return rpc_error_text(rpc_code::parse_error, "parse error: the body is not JSON");
  if (!request.is_array()) {
    Json answer = call(request);
    // A single notification gets an empty answer, which the server sends as 204.
    return answer.is_null() ? std::string() : json_text(answer);
  }
  // An empty batch gets one error object, not an array.
  if (request.empty()) return rpc_error_text(rpc_code::invalid_request, "invalid request: an empty batch");
  // An oversized batch is refused whole, and none of its calls run.
  if (request.size() > kMaxBatch)
    return rpc_error_text(rpc_code::invalid_request, "invalid request: more than 100 calls in one batch");
  Json answers = Json::array();
  for (const Json& one : request) {
    Json answer = call(one);
    // Notifications add nothing to the batch's answer array.
    if (!answer.is_null()) answers.push_back(std::move(answer));
  }
  return answers.empty() ? std::string() : json_text(answers);
}

Json RpcDispatcher::call(const Json& request) const {
  // A request that is not an object gets an error with a null id, because no id can be read from
  // it.
  if (!request.is_object()) return response(nullptr, error_object(rpc_code::invalid_request, "invalid request: not an object"));
  // Nothing of the request is copied before it is checked: a copy of deeply
  // nested values would recurse as deep as they go.
  const auto id_at = request.find("id");
  const bool notification = id_at == request.end();
  if (!notification && !valid_id(*id_at))
    return response(nullptr, error_object(rpc_code::invalid_request, "invalid request: id must be a string, a number or null"));
  const Json id = notification ? Json() : *id_at;
  const auto version = request.find("jsonrpc");
  // From here on, a malformed request is answered with an error even without an id; its id is then
  // null.
  if (version == request.end() || *version != "2.0")
    return response(id, error_object(rpc_code::invalid_request, "invalid request: \"jsonrpc\" must be \"2.0\""));
  const auto method_at = request.find("method");
  if (method_at == request.end() || !method_at->is_string())
    return response(id, error_object(rpc_code::invalid_request, "invalid request: \"method\" must be a string"));
  // A static null value stands for missing params, so `params` can bind by reference in both
  // cases.
  static const Json no_params;
  const auto params_at = request.find("params");
  const Json& params = params_at == request.end() ? no_params : *params_at;
  if (!params.is_null() && !params.is_object() && !params.is_array())
    return response(id, error_object(rpc_code::invalid_request, "invalid request: \"params\" must be an object or an array"));

  const std::string& name = method_at->get_ref<const std::string&>();
  const auto method = methods_.find(name);
  Json error;
  Json result;
  if (method == methods_.end()) {
    error = error_object(rpc_code::method_not_found, "method not found: " + name);
  } else {
    try {
      // A method's RpcError keeps its own code. A Json::exception, such as a params field of the
      // wrong type, becomes invalid_params. Any other std::exception becomes internal_error.
      result = method->second(params);
    } catch (const RpcError& e) {
      error = error_object(e.code, e.message);
    } catch (const Json::exception& e) {
      error = error_object(rpc_code::invalid_params, std::string("invalid params: ") + e.what());
    } catch (const std::exception& e) {
      error = error_object(rpc_code::internal_error, std::string("internal error: ") + e.what());
    }
  }
  // A notification's result and errors from its method are dropped.
  if (notification) return nullptr;
  if (!error.is_null()) return response(id, error);
  return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

}  // namespace quarrow::daemon
