// quarrow-cli get: files through the download engine, several at once with
// -j, each with its progress line, resume of partial files, retries, files
// that arrived before skipped, and Ctrl-C that leaves them resumable.
#include <iostream>
#include <string>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/download_options.h"
#include "core/disk/disk_ops.h"
#include "core/download/task.h"

namespace quarrow::cli {
namespace {

using namespace quarrow::download;

constexpr char kUsageText[] =
    "usage: quarrow-cli get SHARE_LINK... [-p PASSWORD|-p -|--password-stdin] [-o DIR] [-c N] [-j N] [--tries N]\n"
    "       quarrow-cli get --id FILE_ID... [-o DIR] [-c N] [-j N] [--tries N]";

struct Request {
  std::vector<Text> links;
  Text password;
  std::vector<std::string> ids;
  DownloadOptions options;
};

Request parse_request(const Context& ctx) {
  Request r;
  r.options = saved_download_options();
  bool by_id = false, password_asked = ctx.password_stdin, have_password = ctx.password_stdin;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& arg = ctx.args[i];
    if (take_download_option(ctx.args, i, r.options, kUsageText)) continue;
    if (arg == "-p") {
      if (i + 1 >= ctx.args.size() || have_password) fail(kUsage, kUsageText);
      have_password = true;
      // "-p -": the password from stdin, out of sight of ps.
      if (ctx.args[++i] == "-") password_asked = true;
      else r.password = text_of(ctx.args[i]);
    } else if (arg == "--id") {
      by_id = true;
    } else if (!arg.empty() && arg[0] != '-') {
      if (by_id) r.ids.push_back(arg);
      else r.links.push_back(text_of(arg));
    } else {
      fail(kUsage, kUsageText);
    }
  }
  if (by_id == !r.links.empty() || (by_id && r.ids.empty()) || (by_id && have_password)) fail(kUsage, kUsageText);
  if (password_asked) r.password = text_of(ctx.password_stdin ? read_stdin_line() : read_password("Share password: "));
  return r;
}

// The share link and password of a file of the logged-in disk.
Task task_of_disk_file(const DiskId& target, const Text& folder) {
  util::JsonDoc info = expect_zt_one(disk::get_file_share_info(target.id));
  Text key = info.get_text("info['f_id']");
  if (key.empty()) fail(kFailed, "文件不存在!"_t);
  const Text password = info.get_text("info.onof") == "0" ? Text() : info.get_text("info.pwd");
  return new_task({}, "等待计算"_t, info.get_text("info['is_newd']") + "/" + key, password, folder);
}

}  // namespace

int cmd_get(Context& ctx) {
  Request r = parse_request(ctx);
  const Text folder = save_folder(r.options.dir);
  std::vector<DiskId> ids;
  for (const std::string& id : r.ids) {
    ids.push_back(parse_disk_id(id));
    if (ids.back().folder) fail(kUsage, "不能直接下载文件夹"_t);
  }
  std::vector<Task> tasks;
  if (!ids.empty()) require_login();
  for (const DiskId& id : ids) tasks.push_back(task_of_disk_file(id, folder));
  for (const Text& link : r.links) tasks.push_back(new_task({}, "等待计算"_t, link, r.password, folder));

  TerminalDownloads downloads(engine_options(r.options));
  const TerminalRun run = downloads.run(tasks);

  if (ctx.json) {
    if (tasks.size() == 1 && run.arrived.size() == 1) {
      std::cout << "{\"path\":" << json_quote(utf8(local_path_of(run.arrived[0]))) << "}\n";
    } else {
      std::string json = "{\"saved\":[";
      for (size_t i = 0; i < run.arrived.size(); ++i)
        json += (i ? "," : "") + json_quote(utf8(local_path_of(run.arrived[i])));
      json += "],\"failed\":[";
      for (size_t i = 0; i < run.failed.size(); ++i)
        json += std::string(i ? "," : "") + "{\"name\":" + json_quote(utf8(run.failed[i].name)) +
                ",\"link\":" + json_quote(utf8(run.failed[i].link)) +
                ",\"reason\":" + json_quote(utf8(run.failed[i].reason)) + "}";
      std::cout << json << "]}\n";
    }
  } else {
    for (const Task& t : run.arrived) print_line(local_path_of(t));
  }
  return downloads_status(run);
}

}  // namespace quarrow::cli
