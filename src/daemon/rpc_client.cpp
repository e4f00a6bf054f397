/*
 * Finds the program that keeps a run directory's queue and sends it one JSON-RPC call over HTTP.
 * find checks three things in order: the queue lock, the address file and the token file. Each
 * missing one gives a nothing_running reply whose words say what to do, and only when all three
 * are there is a client built. call posts a single request carrying the bearer token and sorts the
 * answer into one RpcReply: no answer, a refusal, an answer that is no JSON-RPC response, the
 * method's error, or the result.
 */
#include "daemon/rpc_client.h"

#include "core/net/http_client.h"
#include "daemon/rpc_token.h"
#include "daemon/run_files.h"

namespace quarrow::daemon {
namespace {

// Builds a failed reply; code stays 0 unless a method's error code is passed in.
RpcReply failed(ClientFailure failure, std::string message, int code = 0) {
  RpcReply reply;
  reply.failure = failure;
  reply.message = std::move(message);
  reply.code = code;
  return reply;
}

}  // namespace

std::optional<RpcClient> RpcClient::find(const Text& run_dir, RpcReply* why_not) {
  const std::string dir = run_dir.to_utf8();
  auto none = [&](std::string words) {
    if (why_not) *why_not = failed(ClientFailure::nothing_running, std::move(words));
    return std::nullopt;
  };
  // The lock is checked first because the lock goes away when its holder ends, even after a crash,
  // while an address file may be left behind.
  if (!QueueLock::taken(run_dir))
    return none("nothing keeps the download list of " + dir +
                ": start  quarrow-cli daemon  there, or the desktop program with 远程控制 on");
  const std::string address = read_address(run_dir);
  if (address.empty())
    return none(QueueLock(run_dir).holder() + " keeps the download list of " + dir +
                " but serves no API: in the desktop program switch on 设置 > 远程控制");
  const std::string token = read_token(run_dir);
  if (token.empty()) return none("no token in " + dir + "rpc-token: start the program that keeps the list again");
  return RpcClient(address, token);
}

RpcReply RpcClient::call(const std::string& method, const Json& params) const {
  net::HttpRequest request;
  request.url = base_url_ + "rpc";
  request.method = "POST";
  request.header_lines = {"Authorization: Bearer " + token_, "Content-Type: application/json"};
  request.body = json_text({{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}});
  // With redirects not followed, the request and its bearer token go only to base_url_; the 5000
  // ms timeout bounds the wait on a server that hangs.
  request.follow_redirects = false;
  request.timeout_ms = 5000;
  const net::HttpResponse response = net::http_perform(request);
  if (!response.answered)
    return failed(ClientFailure::nothing_running,
                  "nothing answers at " + base_url_ + " (" + response.error + "): the program that kept the list has ended");
  // Parsed without exceptions: a body that is no JSON becomes a discarded value, which is no
  // object, so is_response comes out false.
  Json answer = Json::parse(response.body, nullptr, false);
  const bool is_response = answer.is_object() && (answer.contains("result") || answer.contains("error"));
  std::string message;
  int code = 0;
  if (is_response && answer.contains("error") && answer["error"].is_object()) {
    const Json& error = answer["error"];
    if (error.contains("message") && error["message"].is_string()) message = error["message"].get<std::string>();
    if (error.contains("code") && error["code"].is_number_integer()) code = error["code"].get<int>();
    if (message.empty()) message = "the call failed";
  }
  // The status is checked before the body's shape, so a 401 or 403 counts as refused even without
  // a JSON-RPC body; message is then empty.
  if (response.status == 401 || response.status == 403)
    return failed(ClientFailure::refused, "refused (" + std::to_string(response.status) + "): " + message);
  if (!is_response)
    return failed(ClientFailure::not_understood,
                  "answer not understood: HTTP " + std::to_string(response.status) + " without a JSON-RPC response");
  // An error with no usable message or code still fails here, with "the call failed" or an empty
  // message and code 0.
  if (answer.contains("error")) return failed(ClientFailure::error, message, code);
  RpcReply reply;
  reply.result = std::move(answer["result"]);
  return reply;
}

}  // namespace quarrow::daemon
