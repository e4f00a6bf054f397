// The engine's records as the API shows them: UTF-8 JSON with the typed
// values (bytes, states as words) and the texts the windows show beside them.
#pragma once

#include <vector>

#include "core/download/engine.h"
#include "daemon/json_rpc.h"

namespace quarrow::daemon {

Json task_json(const download::Task& task, int max_tries);
Json tasks_json(const std::vector<download::Task>& tasks, int max_tries);
Json stats_json(const download::EngineStats& stats);
const char* failure_word(download::FailureKind kind);

}  // namespace quarrow::daemon
