// What the downloading commands (get, import --download) share: the options
// -o DIR, -c N and -j N, the engine they make, and the exit status of a run.
#pragma once

#include <cstdint>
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
  int64_t limit_rate = 0;  // --limit-rate: bytes per second over every connection of the command; 0 none
  bool given = false;    // any of them was on the command line
};

// The desktop's settings: 分段下载, and 同时下载 when it was ever set (else 1).
DownloadOptions saved_download_options();
// --limit-rate's value in curl's form: bytes per second, with K, M or G for
// 1024, 1024² or 1024³ ("500K", "2M", "1.5M"); 0 is none. Anything else, a
// negative rate, one under 1K or over 1024G, fails with words and `usage`.
int64_t parse_limit_rate(const std::string& value, const char* usage);

// Takes -o DIR, -c/--connections N, -j/--jobs N, --tries N or --limit-rate RATE at args[i], moving i past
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
