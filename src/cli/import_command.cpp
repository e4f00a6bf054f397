// quarrow-cli import: share texts from a file or stdin, parsed as the desktop's
// NewTaskWindow parses them; the candidates are printed, the links that gave
// no file named on stderr and, with --download, the candidates fetched one
// after another through the download engine.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "core/net/endpoints.h"
#include "core/net/failure_text.h"
#include "cli/terminal_progress.h"
#include "cli/terminal_text.h"
#include "core/state/download_state.h"
#include "core/state/settings.h"
#include "core/download/runner.h"
#include "core/download/task_records.h"
#include "core/share/share_import.h"
#include "core/config/config_store.h"
#include "core/text/codepage.h"
#include "core/text/file_ops.h"
#include "core/text/text_search.h"

namespace quarrow::cli {
namespace {

using namespace quarrow::download;

constexpr char kUsageText[] = "usage: quarrow-cli import FILE|- [--download [-o DIR] [-c N]]";

struct Request {
  std::string source;  // a path, or "-" for stdin
  bool download = false;
  Text folder;
  int connections = 1;
};

Request parse_request(const Context& ctx) {
  Request r;
  r.connections = saved_connections();
  std::string dir;
  bool have_dir = false, have_connections = false;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& arg = ctx.args[i];
    const bool has_value = i + 1 < ctx.args.size();
    if (arg == "--download") r.download = true;
    else if (arg == "-o" && has_value) have_dir = true, dir = ctx.args[++i];
    else if (is_connections_option(arg) && has_value)
      have_connections = true, r.connections = parse_connections(ctx.args[++i], kUsageText);
    else if (r.source.empty() && !arg.empty() && (arg == "-" || arg[0] != '-')) r.source = arg;
    else fail(kUsage, kUsageText);
  }
  if (r.source.empty() || ((have_dir || have_connections) && !r.download)) fail(kUsage, kUsageText);
  if (!r.download) return r;

  r.folder = save_folder(dir);
  return r;
}

Text read_source(const std::string& source) {
  std::string bytes;
  if (source == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(source, std::ios::binary);
    if (!in) fail(kFailed, "cannot read " + source);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);  // a byte-order mark of an editor
  return text_of(bytes);
}

bool smart_ke_setting() { return config::config_read("下载设置"_t, "选择框_智能处理ke扩展名"_t) == "真"_t; }

std::string candidate_json(const share::FoundFile& f) {
  return "{\"name\":" + json_quote(utf8(f.name)) + ",\"type\":" + json_quote(utf8(f.type)) +
         ",\"size\":" + json_quote(utf8(f.size)) + ",\"link\":" + json_quote(utf8(f.link)) +
         ",\"password\":" + json_quote(utf8(f.password)) + ",\"direct\":" + json_quote(utf8(f.direct)) + "}";
}

std::string failure_json(const share::FoundFile& f) {
  return "{\"link\":" + json_quote(utf8(f.link)) + ",\"password\":" + json_quote(utf8(f.password)) +
         ",\"reason\":" + json_quote(utf8(share::link_failure_text(f.failure))) + "}";
}

// Each failed link on a line of its own: the link, then why.
int report_failures(const std::vector<share::FoundFile>& failed) {
  bool unreachable = false;
  for (const share::FoundFile& f : failed) {
    std::cerr << escape_for_terminal(utf8(util::trim(f.link))) << ": "
              << terminal_text(share::link_failure_text(f.failure)) << '\n';
    unreachable = unreachable || f.failure == share::LinkFailure::unreachable;
  }
  if (failed.empty()) return kOk;
  return unreachable ? kUnreachable : kFailed;
}

}  // namespace

int cmd_import(Context& ctx) {
  const Request r = parse_request(ctx);
  const Text pasted = read_source(r.source);

  std::vector<share::FoundFile> found, failed;
  share::parse_share_text(pasted, smart_ke_setting(), [&](const share::FoundFile& f) {
    if (!f.ok()) {
      failed.push_back(f);
      return;
    }
    found.push_back(f);
    if (!ctx.json) {
      print_fields({f.name, f.size, f.link, f.password, f.direct});
      std::cout.flush();
    }
  });
  std::string json;
  if (ctx.json) {
    json = "{\"candidates\":[";
    for (size_t i = 0; i < found.size(); ++i) json += (i ? ",\n  " : "\n  ") + candidate_json(found[i]);
    json += found.empty() ? "]" : "\n]";
    json += ",\"failures\":[";
    for (size_t i = 0; i < failed.size(); ++i) json += (i ? ",\n  " : "\n  ") + failure_json(failed[i]);
    json += failed.empty() ? "]" : "\n]";
  }
  const int links_status = report_failures(failed);
  if (!r.download || found.empty()) {
    if (ctx.json) std::cout << json << "}\n";
    return links_status;
  }

  std::vector<TaskRow> tasks;
  for (const auto& f : found)
    tasks.push_back(new_download_task(static_cast<int>(tasks.size()), f.name, f.size, f.link, f.password,
                                      r.folder, f.direct));
  state::settings().connections = r.connections;
  TerminalDownloads downloads(tasks);
  const RunOutcome outcome = downloads.run();

  for (const Text& name : outcome.skipped) std::cerr << terminal_text(name + " 已存在，跳过"_t) << '\n';
  // The completed list holds the newest file first.
  std::vector<Text> saved;
  const std::vector<download::QueuedTask> completed = downloads.queue().tasks(download::TaskList::completed);
  for (auto done = completed.rbegin(); done != completed.rend(); ++done)
    saved.push_back(done->cells[kFolderColumn] + done->cells[kNameColumn]);
  if (ctx.json) {
    json += ",\"saved\":[";
    for (size_t i = 0; i < saved.size(); ++i) json += (i ? "," : "") + json_quote(utf8(saved[i]));
    json += "],\"failed\":" + std::to_string(static_cast<int>(found.size() - saved.size())) + "}";
    std::cout << json << "\n";
  } else {
    for (const Text& path : saved) print_line(path);
  }

  if (outcome.stopped) {
    std::cerr << terminal_text("已停止，部分文件已保留；再次运行同一命令可继续下载。"_t) << '\n';
    return kInterrupted;
  }
  if (outcome.unreachable) fail_transport(net::host_of(net::share_host()));
  for (const Text& why : outcome.failures) std::cerr << terminal_text(why) << '\n';
  // One file's failure has its kind's status; of several, 1 when others arrived.
  if (!outcome.failures.empty() && links_status == kOk) return status_of(outcome, static_cast<int>(saved.size()));
  if (saved.size() != found.size() && links_status != kUnreachable) return kFailed;
  return links_status;
}

}  // namespace quarrow::cli
