/*
 * Turns the download flags shared by get and import into a DownloadOptions, starting from the
 * desktop's stored settings, then turns those options into engine settings and, after a run, into
 * an exit status. Callers first take saved_download_options, then offer each argument to
 * take_download_option, which consumes a flag with its value, checks counts and rates at once and
 * fails with the caller's usage text. engine_options passes jobs, connections and tries to the
 * engine with resume and immediate start on, while limit_rate stays out of it and is handed on
 * separately. downloads_status names each failed file and picks the status from how the run ended.
 */
#include "cli/download_options.h"

#include <cctype>
#include <iostream>
#include <regex>

#include "cli/cli_context.h"
#include "cli/cli_io.h"
#include "core/config/settings.h"
#include "core/net/rate_limiter.h"

namespace quarrow::cli {
namespace {

int parse_count(const std::string& value, int high, const char* what, const char* usage) {
  int n = 0;
  // At most three ASCII digits are accepted, so stoi cannot overflow, and signs, spaces and "1e2"
  // are refused. Leading zeros pass ("007" is 7). The range check then applies, so "9" for -c
  // fails against 8.
  bool digits = !value.empty() && value.size() <= 3;
  for (char c : value) digits = digits && c >= '0' && c <= '9';
  if (digits) n = std::stoi(value);
  if (!digits || n < 1 || n > high)
    fail(kUsage, std::string(what) + " are 1 to " + std::to_string(high) + ", not \"" + value + "\"\n" + usage);
  return n;
}

std::string rate_refused(const std::string& value, const std::string& why, const char* usage) {
  return "--limit-rate \"" + value + "\" " + why + "\n" + usage;
}

// What the exit status means, in the words the other commands use for it.
std::string words_of(download::FailureKind kind) {
  switch (kind) {
    case download::FailureKind::unreachable: return "无法连接服务器，请检查网络后重试。 (unreachable, or the connection broke off)";
    case download::FailureKind::timed_out:
      return "timed out: the service did not answer in time, or sent under 1 KB/s for 30 s";
    case download::FailureKind::certificate: return "certificate refused";
    case download::FailureKind::refused: return "answer refused";
    case download::FailureKind::not_understood: return "answer not understood";
    default: return {};
  }
}

}  // namespace

int64_t parse_limit_rate(const std::string& value, const char* usage) {
  static const std::regex form(R"(([0-9]{1,15})(\.[0-9]{1,6})?([kKmMgG]?))");
  std::smatch m;
  // Checked before the pattern so that "-5K" gets its own message instead of the general one.
  if (!value.empty() && value[0] == '-')
    fail(kUsage, rate_refused(value, "is negative: a rate is 0 (none) or more", usage));
  if (!std::regex_match(value, m, form))
    fail(kUsage, rate_refused(value, "is not a number of bytes per second, with K, M or G after it (500K, 2M)", usage));
  const char unit = m[3].length() ? static_cast<char>(std::tolower(m[3].str()[0])) : 0;
  const double scale = unit == 'k' ? 1024.0 : unit == 'm' ? 1048576.0 : unit == 'g' ? 1073741824.0 : 1.0;
  // The integer and fraction are joined back and scaled. "1.5M" matches 1, .5 and M, giving 1.5 ×
  // 1048576 = 1572864 bytes a second. The cast at the return drops any fraction of a byte.
  const double rate = std::stod(m[1].str() + m[2].str()) * scale;
  // Zero in any written form ("0", "0.0K") means no limit and skips the lower bound.
  if (rate == 0) return 0;
  if (rate < static_cast<double>(net::kMinRate))
    fail(kUsage, rate_refused(value, "is too low: at least 1K (1024 bytes a second), or 0 for none", usage));
  if (rate > static_cast<double>(net::kMaxRate))
    fail(kUsage, rate_refused(value, "is too high: at most 1024G", usage));
  return static_cast<int64_t>(rate);
}

DownloadOptions saved_download_options() {
  const config::Settings settings = config::load_settings();
  DownloadOptions o;
  o.connections = settings.connections;
  // The stored jobs value counts only when it was ever set; connections is taken as loaded.
  o.jobs = config::setting_is_stored(&config::Settings::jobs) ? settings.jobs : 1;
  return o;
}

bool take_download_option(const std::vector<std::string>& args, size_t& i, DownloadOptions& o, const char* usage) {
  const std::string& arg = args[i];
  const bool dir = arg == "-o", connections = arg == "-c" || arg == "--connections",
             jobs = arg == "-j" || arg == "--jobs", tries = arg == "--tries", rate = arg == "--limit-rate";
  if (!dir && !connections && !jobs && !tries && !rate) return false;
  if (i + 1 >= args.size()) fail(kUsage, usage);
  const std::string& value = args[++i];
  if (dir) o.dir = value;
  if (connections) o.connections = parse_count(value, 8, "connections per file", usage);
  if (jobs) o.jobs = parse_count(value, 8, "files at once", usage);
  if (tries) o.tries = parse_count(value, 100, "tries", usage);
  if (rate) o.limit_rate = parse_limit_rate(value, usage);
  // given lets import refuse these flags when --download is absent.
  o.given = true;
  return true;
}

download::EngineOptions engine_options(const DownloadOptions& o) {
  download::EngineOptions e;
  e.jobs = o.jobs;
  e.connections = o.connections;
  e.resume = true;
  e.max_tries = o.tries;
  e.start_when_added = true;
  return download::clamped(e);
}

int downloads_status(const TerminalRun& run) {
  for (const download::Task& t : run.failed)
    std::cerr << terminal_text((t.name.empty() ? t.link : t.name) + " 下载失败："_t + t.reason) << '\n';
  // A stop outranks everything, even failures already named above.
  if (run.stopped) {
    std::cerr << terminal_text("已停止，部分文件已保留；再次运行同一命令可继续下载。"_t) << '\n';
    return kInterrupted;
  }
  if (run.failed.empty()) return kOk;
  // Once anything arrived, a mixed outcome is plain failure. The kind's own status is kept for
  // runs where nothing arrived and every failure agrees: three files that all timed out give
  // status_of(timed_out).
  if (!run.arrived.empty()) return kFailed;
  const download::FailureKind kind = run.failed.front().failure;
  for (const download::Task& t : run.failed)
    if (t.failure != kind) return kFailed;
  if (const std::string words = words_of(kind); !words.empty()) std::cerr << "quarrow-cli: " << words << '\n';
  return status_of(kind);
}

}  // namespace quarrow::cli
