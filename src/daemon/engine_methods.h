// The API's methods over a download engine: add (share texts, read as
// NewTaskWindow reads them), tasks, pause, resume, retry, remove, move,
// stats and limits. Each is a row of one table; every engine call returns at once.
#pragma once

#include <atomic>
#include <functional>

#include "core/download/engine.h"
#include "core/net/rate_limiter.h"
#include "core/text/text.h"
#include "daemon/json_rpc.h"

namespace quarrow::daemon {

// What tasks added without a folder get, read when a call comes.
struct AddDefaults {
  Text folder;            // the save folder
  bool smart_ke = false;  // 智能处理ke扩展名
};

struct EngineApi {
  download::DownloadEngine* engine = nullptr;
  // Called on the server's threads: it must not wait on a window.
  std::function<AddDefaults()> defaults;
  // Set when the server stops: the requests of an add under way end at once.
  const std::atomic<bool>* stopping = nullptr;
  // The program's download limit, every transfer of the engine together;
  // null where the program sets it elsewhere (the desktop's 设置).
  net::RateLimiter* download_limit = nullptr;
};

void add_engine_methods(RpcDispatcher& rpc, const EngineApi& api);

}  // namespace quarrow::daemon
