// What the downloading commands (get, import --download) share: the options
// -o DIR, -c N and -j N, the engine they make, and the exit status of a run.
#pragma once

#include <string>
#include <vector>

#include "cli/terminal_progress.h"
#include "core/download/engine_options.h"
#include "core/text/text.h"

namespace quarrow::cli {

struct DownloadOptions {
  std::string dir;       // -o
  int connections = 1;   // -c: connections per file
  int jobs = 1;          // -j: files at once
  int tries = 5;         // --tries: tries of each file, the first included
  bool given = false;    // any of them was on the command line
};

// The desktop's settings: 分段下载, and 同时下载 when it was ever set (else 1).
DownloadOptions saved_download_options();
// Takes -o DIR, -c/--connections N, -j/--jobs N or --tries N at args[i], moving i past
// its value; false when args[i] is none of them. A bad value fails with `usage`.
bool take_download_option(const std::vector<std::string>& args, size_t& i, DownloadOptions& options,
                          const char* usage);
download::EngineOptions engine_options(const DownloadOptions& options);

// Names each failed file on stderr with its reason and gives the exit status:
// 0 when every file arrived, 130 after Ctrl-C, the failure kind's own status
// when nothing arrived and every failure was of one kind (one file, or an
// outage), 1 when some failed.
int downloads_status(const TerminalRun& run);

}  // namespace quarrow::cli
