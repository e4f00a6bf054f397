#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/download/engine.h"
#include "daemon/engine_methods.h"
#include "daemon/json_rpc.h"

namespace download = quarrow::download;
namespace remote = quarrow::daemon;
using quarrow::Text;

namespace {

// Every try fails at once: no transfer, no network.
download::TryOutcome fail_at_once(download::TaskContext&) {
  download::TryOutcome out;
  out.kind = download::TryOutcome::Kind::permanent;
  out.reason = "fuzz";
  return out;
}

struct Remote {
  Remote() {
    char pattern[] = "/tmp/quarrow-fuzz-rpc-XXXXXX";
    folder = Text::from_bytes(::mkdtemp(pattern)) + "/";
    engine = std::make_unique<download::DownloadEngine>(fail_at_once, download::EngineOptions{});
    remote::EngineApi api;
    api.engine = engine.get();
    api.defaults = [this] { return remote::AddDefaults{folder, true}; };
    // As when the server ends: an add checks its params, then makes no request and no folder.
    stopping = true;
    api.stopping = &stopping;
    remote::add_engine_methods(rpc, api);
  }
  // Tasks for the calls to name (ids go on counting as they are removed and restored).
  void stock() {
    if (engine->count(download::TaskList::download) >= 3) return;
    std::vector<download::Task> tasks(3);
    for (download::Task& t : tasks) {
      t.name = "f.bin";
      t.link = "http://share.invalid/if";
      t.folder = folder;
      t.state = download::TaskState::paused;
    }
    const bool completed = engine->count(download::TaskList::completed) > 0;
    engine->restore(tasks, completed ? std::vector<download::Task>{} : std::vector<download::Task>{tasks[0]});
  }

  Text folder;
  std::atomic<bool> stopping{false};
  std::unique_ptr<download::DownloadEngine> engine;
  remote::RpcDispatcher rpc;
};

}  // namespace

// A request body of the remote API, as POST /rpc hands it over: parsed as
// JSON-RPC 2.0 (single or batched), checked and dispatched to the methods
// over a download engine. The answer is always a JSON-RPC response (or none
// for notifications), never a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Remote remote;
  remote.stock();
  const std::string answer = remote.rpc.handle(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!answer.empty() && remote::Json::parse(answer, nullptr, false).is_discarded()) std::abort();
  return 0;
}
