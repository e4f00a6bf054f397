// quarrow-cli get: one file through the download engine, with a progress line,
// resume of a partial file and Ctrl-C that leaves it resumable.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "core/net/endpoints.h"
#include "core/net/failure_text.h"
#include "cli/terminal_progress.h"
#include "core/disk/disk_ops.h"
#include "core/state/download_state.h"
#include "core/state/settings.h"
#include "core/download/runner.h"
#include "core/download/task_records.h"
#include "core/text/codepage.h"
#include "core/text/file_ops.h"
#include "core/text/text_search.h"

namespace quarrow::cli {
namespace {

using namespace quarrow::download;

constexpr char kUsageText[] = "usage: quarrow-cli get SHARE_LINK [-p PASSWORD|-p -|--password-stdin] [-o DIR] [-c N]\n"
                              "       quarrow-cli get --id FILE_ID [-o DIR] [-c N]";

struct Request {
  Text link, password, folder;
  std::string id;
  int connections = 1;
};

Request parse_request(const Context& ctx) {
  Request r;
  r.connections = saved_connections();
  bool by_id = false, have_link = false, password_asked = ctx.password_stdin, have_password = ctx.password_stdin;
  std::string dir;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& arg = ctx.args[i];
    const bool has_value = i + 1 < ctx.args.size();
    if ((arg == "-p" || arg == "-o" || arg == "--id" || is_connections_option(arg)) && !has_value)
      fail(kUsage, kUsageText);
    if (arg == "-p" && have_password) fail(kUsage, kUsageText);
    // "-p -": the password from stdin, out of sight of ps.
    if (arg == "-p" && ctx.args[i + 1] == "-") have_password = password_asked = true, ++i;
    else if (arg == "-p") have_password = true, r.password = text_of(ctx.args[++i]);
    else if (arg == "-o") dir = ctx.args[++i];
    else if (is_connections_option(arg)) r.connections = parse_connections(ctx.args[++i], kUsageText);
    else if (arg == "--id") by_id = true, r.id = ctx.args[++i];
    else if (!have_link && !arg.empty() && arg[0] != '-') have_link = true, r.link = text_of(arg);
    else fail(kUsage, kUsageText);
  }
  if (by_id == have_link || (by_id && have_password)) fail(kUsage, kUsageText);
  if (password_asked) r.password = text_of(ctx.password_stdin ? read_stdin_line() : read_password("Share password: "));

  r.folder = save_folder(dir);
  return r;
}

// The share link and password of a file of the logged-in disk.
void link_of_disk_file(Request& r) {
  DiskId target = parse_disk_id(r.id);
  if (target.folder) fail(kUsage, "不能直接下载文件夹"_t);
  require_login();
  util::JsonDoc info = expect_zt_one(disk::get_file_share_info(target.id));
  Text key = info.get_text("info['f_id']");
  if (key.empty()) fail(kFailed, "文件不存在!"_t);
  r.link = info.get_text("info['is_newd']") + "/" + key;
  r.password = info.get_text("info.onof") == "0" ? Text() : info.get_text("info.pwd");
}

}  // namespace

int cmd_get(Context& ctx) {
  Request r = parse_request(ctx);
  if (!r.id.empty()) link_of_disk_file(r);
  state::settings().connections = r.connections;

  TerminalDownloads downloads({new_download_task(0, "", "等待计算"_t, r.link, r.password, r.folder)});
  RunOutcome outcome = downloads.run();

  for (const Text& name : outcome.skipped) std::cerr << terminal_text(name + " 已存在，跳过"_t) << '\n';
  if (outcome.completed + outcome.skipped.size() == 1) {
    TaskRow done = downloads.queue().at(download::TaskList::completed, 0)->cells;
    Text path = done[kFolderColumn] + done[kNameColumn];
    if (ctx.json) std::cout << "{\"path\":" << json_quote(utf8(path)) << "}\n";
    else print_line(path);
    return kOk;
  }
  if (outcome.stopped) {
    std::cerr << terminal_text("已停止，部分文件已保留；再次运行同一命令可继续下载。"_t) << '\n';
    return kInterrupted;
  }
  if (outcome.unreachable) fail_transport(net::host_of(r.link));
  if (!outcome.failures.empty()) fail(status_of(outcome, 0), outcome.failures.front());
  return kFailed;  // a dead link: the runner's message has been shown
}

}  // namespace quarrow::cli
