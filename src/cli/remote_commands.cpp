// The commands that drive the program keeping the run directory's download
// list (quarrow-cli daemon, or the desktop program with 远程控制 on) through
// its API: add, tasks, pause, resume and remove.
#include <iostream>
#include <string>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "core/config/run_dir.h"
#include "daemon/rpc_client.h"

namespace quarrow::cli {
namespace {

using daemon::Json;

// Looks up the running program through the run directory on every call. When nothing answers, the
// command ends with kNothingRunning and the reason find gave.
daemon::RpcClient client() {
  daemon::RpcReply why;
  std::optional<daemon::RpcClient> found = daemon::RpcClient::find(config::run_dir(), &why);
  if (!found) fail(kNothingRunning, why.message);
  return *found;
}

// Sends one request and maps each kind of client failure onto a command exit code. Only a result
// that is a JSON object is returned; every other outcome goes to fail.
Json call(const std::string& method, const Json& params) {
  const daemon::RpcReply reply = client().call(method, params);
  switch (reply.failure) {
    case daemon::ClientFailure::none:
      if (!reply.result.is_object()) fail(kNotUnderstood, "answer not understood: the result is not an object");
      return reply.result;
    case daemon::ClientFailure::nothing_running: fail(kNothingRunning, reply.message);
    case daemon::ClientFailure::not_understood: fail(kNotUnderstood, reply.message);
    default: fail(kFailed, reply.message);
  }
}

// A missing field prints as empty and a string is escaped for the terminal. Any other JSON value
// prints as its JSON text, so a numeric id 42 prints as "42".
std::string field(const Json& task, const char* name) {
  const auto it = task.find(name);
  if (it == task.end()) return {};
  if (it->is_string()) return escape_for_terminal(it->get<std::string>());
  return it->dump();
}

// id, state, percent, size, name: one task a line.
void print_task(const Json& task) {
  std::cout << field(task, "id") << '\t' << field(task, "state_text") << '\t' << field(task, "percent_text") << '\t'
            << field(task, "size_text") << '\t' << field(task, "name") << '\n';
}

void print_tasks(const Json& list) {
  // A value that is not an array prints nothing.
  if (list.is_array())
    for (const Json& task : list) print_task(task);
}

Json task_ids(const Context& ctx, bool required, const char* usage) {
  Json ids = Json::array();
  for (const std::string& arg : ctx.args) {
    // At most 18 digits keeps stoull below its 64-bit range. An empty argument, "-3" and "12a" are
    // all rejected, and so is "0" below.
    bool digits = !arg.empty() && arg.size() <= 18;
    for (char c : arg) digits = digits && c >= '0' && c <= '9';
    if (!digits || std::stoull(arg) == 0)
      fail(kUsage, "not a task id: " + escape_for_terminal(arg) + " (quarrow-cli tasks lists them)\n" + usage);
    ids.push_back(std::stoull(arg));
  }
  // Only remove passes required; pause and resume accept no ids.
  if (required && ids.empty()) fail(kUsage, usage);
  return ids;
}

int on_tasks(const Context& ctx, const char* method, const char* usage) {
  Json params = Json::object();
  Json ids = task_ids(ctx, false, usage);
  // Without ids, the "ids" key is left out and the params stay an empty object.
  if (!ids.empty()) params["ids"] = ids;
  const Json result = call(method, params);
  if (ctx.json) std::cout << daemon::json_text(result) << '\n';
  else print_tasks(result.value("tasks", Json::array()));
  return kOk;
}

}  // namespace

int cmd_add(Context& ctx) {
  if (ctx.args.size() != 1) fail(kUsage, "usage: quarrow-cli add FILE|-");
  const Text texts = read_share_texts(ctx.args[0]);
  // The whole text from the file or from "-" goes as one UTF-8 "text" field.
  const Json result = call("add", {{"text", texts.to_utf8()}});
  const Json failed = result.value("failed", Json::array());
  if (ctx.json) {
    std::cout << daemon::json_text(result) << '\n';
  } else {
    print_tasks(result.value("added", Json::array()));
    for (const Json& f : failed) std::cerr << field(f, "link") << ": " << field(f, "reason") << '\n';
  }
  // Fails when any link failed, even if others were added, and does so in JSON mode too.
  return failed.empty() ? kOk : kFailed;
}

int cmd_tasks(Context& ctx) {
  if (!ctx.args.empty()) fail(kUsage, "usage: quarrow-cli tasks [--json]");
  const Json result = call("tasks", Json::object());
  if (ctx.json) {
    std::cout << daemon::json_text(result) << '\n';
    return kOk;
  }
  // Running tasks print first, then completed ones, in the same columns.
  print_tasks(result.value("downloads", Json::array()));
  print_tasks(result.value("completed", Json::array()));
  return kOk;
}

int cmd_pause(Context& ctx) { return on_tasks(ctx, "pause", "usage: quarrow-cli pause [TASK...]"); }
int cmd_resume(Context& ctx) { return on_tasks(ctx, "resume", "usage: quarrow-cli resume [TASK...]"); }

int cmd_remove(Context& ctx) {
  const Json ids = task_ids(ctx, true, "usage: quarrow-cli remove TASK...");
  const Json result = call("remove", {{"ids", ids}});
  if (ctx.json) std::cout << daemon::json_text(result) << '\n';
  else
    for (const Json& id : result.value("removed", Json::array())) std::cout << id.dump() << '\n';
  return kOk;
}

}  // namespace quarrow::cli
