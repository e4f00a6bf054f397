#include "cli/download_options.h"

#include <iostream>

#include "cli/cli_context.h"
#include "cli/cli_io.h"
#include "core/config/settings.h"

namespace quarrow::cli {
namespace {

int parse_count(const std::string& value, const char* what, const char* usage) {
  if (value.size() != 1 || value[0] < '1' || value[0] > '8')
    fail(kUsage, std::string(what) + " are 1 to 8, not \"" + value + "\"\n" + usage);
  return value[0] - '0';
}

ExitStatus status_of(download::FailureKind kind) {
  switch (kind) {
    case download::FailureKind::unreachable: return kUnreachable;
    case download::FailureKind::timed_out: return kTimedOut;
    case download::FailureKind::certificate: return kCertificate;
    case download::FailureKind::answer_refused: return kRefused;
    case download::FailureKind::not_understood: return kNotUnderstood;
    default: return kFailed;
  }
}

}  // namespace

DownloadOptions saved_download_options() {
  const config::Settings settings = config::load_settings();
  DownloadOptions o;
  o.connections = settings.connections;
  o.jobs = config::setting_is_stored(&config::Settings::jobs) ? settings.jobs : 1;
  return o;
}

bool take_download_option(const std::vector<std::string>& args, size_t& i, DownloadOptions& o, const char* usage) {
  const std::string& arg = args[i];
  const bool dir = arg == "-o", connections = arg == "-c" || arg == "--connections",
             jobs = arg == "-j" || arg == "--jobs";
  if (!dir && !connections && !jobs) return false;
  if (i + 1 >= args.size()) fail(kUsage, usage);
  const std::string& value = args[++i];
  if (dir) o.dir = value;
  if (connections) o.connections = parse_count(value, "connections per file", usage);
  if (jobs) o.jobs = parse_count(value, "files at once", usage);
  o.given = true;
  return true;
}

download::EngineOptions engine_options(const DownloadOptions& o) {
  download::EngineOptions e;
  e.jobs = o.jobs;
  e.connections = o.connections;
  e.resume = true;
  e.start_when_added = true;
  return download::clamped(e);
}

int downloads_status(const TerminalRun& run) {
  for (const download::Task& t : run.failed)
    std::cerr << terminal_text(t.name.empty() ? t.link : t.name) << ": " << terminal_text(t.reason) << '\n';
  if (run.stopped) {
    std::cerr << terminal_text("已停止，部分文件已保留；再次运行同一命令可继续下载。"_t) << '\n';
    return kInterrupted;
  }
  if (run.failed.empty()) return kOk;
  if (!run.arrived.empty()) return kFailed;
  const download::FailureKind kind = run.failed.front().failure;
  for (const download::Task& t : run.failed)
    if (t.failure != kind) return kFailed;
  return status_of(kind);
}

}  // namespace quarrow::cli
