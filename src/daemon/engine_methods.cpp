/*
 * RPC methods of the daemon over the download engine. Each reads its parameters through Params and
 * validates them with invalid_params. It throws RpcError with rpc_code::failed when the program is
 * ending or an action cannot be done, then acts on DownloadEngine and replies in JSON. Tasks are
 * reported through task_json with the engine's max_tries. add_engine_methods registers every row
 * of kMethods with the dispatcher.
 */
#include "daemon/engine_methods.h"

#include <algorithm>

#include "core/net/http_client.h"
#include "core/share/share_import.h"
#include "core/text/file_ops.h"
#include "daemon/rpc_params.h"
#include "daemon/task_json.h"

namespace quarrow::daemon {
namespace {

using download::DownloadEngine;
using download::Task;
using download::TaskId;
using download::TaskState;

int max_tries(const EngineApi& api) { return api.engine->options().max_tries; }

// Every id must name a task; `downloads_only`: one of the download list.
void check_ids(const EngineApi& api, const std::vector<TaskId>& ids, bool downloads_only) {
  // Callers run this before any change, so a bad id in the list rejects the whole call.
  for (TaskId id : ids) {
    std::optional<Task> task = api.engine->find(id);
    if (!task) invalid_params("no such task: " + std::to_string(id));
    // A done task is what the completed list holds, so commands meant for the download list refuse
    // it.
    if (downloads_only && task->state == TaskState::done)
      invalid_params("task " + std::to_string(id) + " is in the completed list");
  }
}

// An id the engine no longer finds is left out of the reply.
Json tasks_now(const EngineApi& api, const std::vector<TaskId>& ids) {
  Json list = Json::array();
  for (TaskId id : ids)
    if (std::optional<Task> t = api.engine->find(id)) list.push_back(task_json(*t, max_tries(api)));
  return {{"tasks", list}};
}

std::vector<TaskId> download_ids(const EngineApi& api) {
  std::vector<TaskId> ids;
  for (const Task& t : api.engine->tasks(download::TaskList::download)) ids.push_back(t.id);
  return ids;
}

// A null `stopping` means the program is never treated as ending.
bool ending(const EngineApi& api) { return api.stopping && api.stopping->load(); }
[[noreturn]] void fail_ending() { throw RpcError{rpc_code::failed, "the program is ending"}; }

Json add(const EngineApi& api, const Params& p) {
  const std::string text = p.required_text("text");
  const std::optional<std::string> given_folder = p.text("folder");
  // Present but empty, or relative, is refused; absent falls back to the default folder.
  if (given_folder && (given_folder->empty() || given_folder->front() != '/'))
    invalid_params("\"folder\" must be an absolute path");
  // Tested before touching the file system and again after parsing. Parsing share text may reach
  // the network; tasks already added by then stay in the engine even though the reply is an error.
  if (ending(api)) fail_ending();
  const AddDefaults defaults = api.defaults ? api.defaults() : AddDefaults{};
  // The trailing slash lets the folder be joined directly with file names.
  const Text folder = util::with_trailing_slash(given_folder ? Text::from_utf8(*given_folder) : defaults.folder);
  if (!util::is_folder(folder) && !util::ensure_folder(folder))
    throw RpcError{rpc_code::failed, ("该位置不能进行保存: "_t + folder).to_utf8()};
  Json added = Json::array(), failed = Json::array();
  net::CancelScope cancel(api.stopping);
  // Called once per file found. A failed one is reported by its link, or by its direct address
  // when it has no link.
  share::parse_share_text(Text::from_utf8(text), defaults.smart_ke, [&](const share::FoundFile& f) {
    if (!f.ok()) {
      failed.push_back({{"link", (f.link.empty() ? f.direct : f.link).to_utf8()},
                        {"reason", share::link_failure_text(f.failure).to_utf8()}});
      return;
    }
    const TaskId id = api.engine->add(download::new_task(f.name, f.size, f.link, f.password, folder, f.direct));
    // Reported as the engine holds it right after adding.
    if (std::optional<Task> now = api.engine->find(id)) added.push_back(task_json(*now, max_tries(api)));
  });
  if (ending(api)) fail_ending();
  return {{"added", added}, {"failed", failed}};
}

Json tasks(const EngineApi& api, const Params& p) {
  // An absent or empty "list" returns both lists; stats always come along.
  const std::string list = p.text("list").value_or("");
  if (!list.empty() && list != "downloads" && list != "completed")
    invalid_params("\"list\" must be \"downloads\" or \"completed\"");
  Json result;
  if (list != "completed") result["downloads"] = tasks_json(api.engine->tasks(download::TaskList::download), max_tries(api));
  if (list != "downloads") result["completed"] = tasks_json(api.engine->tasks(download::TaskList::completed), max_tries(api));
  result["stats"] = stats_json(api.engine->stats());
  return result;
}

// pause, resume and retry: the tasks named, or every one of the download list.
Json on_tasks(const EngineApi& api, const Params& p, void (DownloadEngine::*command)(const std::vector<TaskId>&)) {
  // Without "ids" every task of the download list is taken, which needs no check.
  std::optional<std::vector<TaskId>> ids = p.ids("ids");
  if (ids) check_ids(api, *ids, true);
  else ids = download_ids(api);
  (api.engine->*command)(*ids);
  return tasks_now(api, *ids);
}

Json pause(const EngineApi& api, const Params& p) { return on_tasks(api, p, &DownloadEngine::pause); }
Json resume(const EngineApi& api, const Params& p) { return on_tasks(api, p, &DownloadEngine::start); }
Json retry(const EngineApi& api, const Params& p) { return on_tasks(api, p, &DownloadEngine::retry); }

Json remove(const EngineApi& api, const Params& p) {
  const std::vector<TaskId> ids = p.required_ids("ids");
  // check_ids runs with false here, so tasks of the completed list can be removed too.
  const bool delete_files = p.truth("delete_files").value_or(false);
  check_ids(api, ids, false);
  Json removed = Json::array();
  // The reply holds the ids of the tasks the engine returns as removed.
  for (const Task& t : api.engine->remove(ids, delete_files)) removed.push_back(t.id);
  return {{"removed", removed}};
}

Json move(const EngineApi& api, const Params& p) {
  const std::vector<TaskId> ids = p.required_ids("ids");
  const std::string to = p.required_text("to");
  const std::pair<const char*, download::Move> places[] = {
      {"top", download::Move::top}, {"up", download::Move::up}, {"down", download::Move::down}, {"bottom", download::Move::bottom}};
  // Matched exactly and case-sensitively against the four names.
  const auto place = std::find_if(std::begin(places), std::end(places), [&](const auto& pl) { return to == pl.first; });
  if (place == std::end(places)) invalid_params("\"to\" must be \"top\", \"up\", \"down\" or \"bottom\"");
  check_ids(api, ids, true);
  api.engine->move(ids, place->second);
  // The reply is the whole download list's order after the move.
  return {{"order", Json(download_ids(api))}};
}

Json stats(const EngineApi& api, const Params&) { return stats_json(api.engine->stats()); }

// limits: "download", the program's limit; "ids" with "task", those tasks'
// own (bytes a second, 0 for none). Both apply at once to running transfers.
Json limits(const EngineApi& api, const Params& p) {
  const std::optional<int64_t> download = p.rate("download"), task = p.rate("task");
  const std::optional<std::vector<TaskId>> ids = p.ids("ids");
  // Each needs the other: {"ids":[3]} alone is refused, while {"ids":[3],"task":0} sets task 3's
  // own limit to none.
  if (ids.has_value() != task.has_value()) invalid_params("\"ids\" and \"task\" go together");
  // Without a program-wide limiter a "download" rate cannot be applied.
  if (download && !api.download_limit)
    throw RpcError{rpc_code::failed, "this program's download limit is set in its settings (设置)"};
  if (ids) check_ids(api, *ids, true);
  if (download) api.download_limit->set_rate(*download);
  if (ids) api.engine->set_limit(*ids, *task);
  Json result = ids ? tasks_now(api, *ids) : Json::object();
  // The program's rate is always reported when a limiter exists, even when it was not changed.
  if (api.download_limit) result["download"] = api.download_limit->rate();
  return result;
}

// The methods: one row each.
struct MethodRow {
  const char* name;
  Json (*run)(const EngineApi&, const Params&);
};
// The names here are the method names the dispatcher answers to.
constexpr MethodRow kMethods[] = {
    {"add", &add},       {"tasks", &tasks}, {"pause", &pause}, {"resume", &resume},
    {"retry", &retry},   {"remove", &remove}, {"move", &move}, {"stats", &stats},
    {"limits", &limits},
};

}  // namespace

void add_engine_methods(RpcDispatcher& rpc, const EngineApi& api) {
  for (const MethodRow& row : kMethods)
    rpc.add(row.name, [api, run = row.run](const Json& params) { return run(api, Params(params)); });
}

}  // namespace quarrow::daemon
