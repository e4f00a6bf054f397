// What the download engine is told by the settings of the program that owns it.
#pragma once

#include <vector>

#include "core/config/settings.h"
#include "core/text/text.h"

namespace quarrow::download {

struct EngineOptions {
  int jobs = 3;              // 同时下载: files at once, 1 to 8
  int connections = 1;       // 分段下载: connections per file, 1 to 8
  int host_connections = 8;  // at most this many to one host, every task and piece together
  bool resume = true;        // 启用断点续载
  bool start_when_added = true;  // 添加后立即开始
  int max_tries = 5;
  // The wait before the second, third … try; the last one repeats.
  std::vector<int> retry_delays_ms = {1000, 2000, 4000, 8000};
  int max_retry_after_s = 60;  // a server's Retry-After is honoured up to this
  // A direct URL found while a share link was listed is tried first for this
  // long; older, the link is resolved again (the service's URLs age).
  int direct_link_keeps_s = 600;
  Text default_folder;         // for tasks whose save folder is missing
};

// The options with every number brought into its range.
EngineOptions clamped(EngineOptions options);
// What the program's settings say (the default download folder included).
EngineOptions options_from(const config::Settings& settings);

}  // namespace quarrow::download
