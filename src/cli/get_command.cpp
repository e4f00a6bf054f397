// quarrow-cli get: files through the download engine, several at once with
// -j, each with its progress line, resume of partial files, retries, files
// that arrived before skipped, and Ctrl-C that leaves them resumable.
#include <iostream>
#include <mutex>
#include <string>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/download_options.h"
#include "core/config/settings.h"
#include "core/disk/disk_ops.h"
#include "core/download/folder_walk.h"
#include "core/download/task.h"

namespace quarrow::cli {
namespace {

using namespace quarrow::download;

constexpr char kUsageText[] =
    "usage: quarrow-cli get SHARE_LINK... [-p PASSWORD|-p -|--password-stdin] [-o DIR] [-c N] [-j N] [--tries N]\n"
    "                                      [--limit-rate RATE]\n"
    "       quarrow-cli get --id FILE_ID|FOLDER_ID/... [-o DIR] [-c N] [-j N] [--tries N] [--limit-rate RATE]";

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

// The name of a disk folder, for the local folder its tree goes into.
Text folder_name(const Text& id) {
  if (id == "-1") return "根目录"_t;
  util::JsonDoc info = expect_zt_one(disk::get_folder_info(id));
  Text name = info.get_text("info.name");
  return name.empty() ? id : name;
}

// What was left out of the folders walked, said on stderr as it happens.
struct Skipped {
  std::mutex mutex;
  std::vector<Text> said;
  void say(const Text& what) {
    std::lock_guard lock(mutex);
    said.push_back(what);
    std::cerr << terminal_text(what) << std::endl;
  }
};

}  // namespace

int cmd_get(Context& ctx) {
  Request r = parse_request(ctx);
  const Text folder = save_folder(r.options.dir);
  std::vector<DiskId> ids;
  for (const std::string& id : r.ids) ids.push_back(parse_disk_id(id));
  std::vector<Task> tasks;
  std::vector<std::pair<Text, Text>> folders;  // id, name
  if (!ids.empty()) require_login();
  for (const DiskId& id : ids) {
    if (id.folder) folders.emplace_back(id.id, folder_name(id.id));
    else tasks.push_back(task_of_disk_file(id, folder));
  }
  for (const Text& link : r.links) tasks.push_back(new_task({}, "等待计算"_t, link, r.password, folder));

  TerminalDownloads downloads(engine_options(r.options), r.options.limit_rate);
  Skipped skipped;
  // The folders' files join the run as their folders are listed.
  FolderWalker walker({[&downloads](Task task) { downloads.engine().add(std::move(task)); },
                       [&skipped](const Text& what) { skipped.say(what); }});
  const bool smart_ke = !folders.empty() && config::load_settings().smart_ke;
  for (const auto& [id, name] : folders) walker.walk(id, name, folder, smart_ke);
  const TerminalRun run =
      downloads.run(tasks, {[&walker] { return walker.busy(); }, [&walker] { walker.cancel(); }});

  if (ctx.json) {
    if (folders.empty() && tasks.size() == 1 && run.arrived.size() == 1) {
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
  const int status = downloads_status(run);
  return status == kOk && !skipped.said.empty() ? kFailed : status;
}

}  // namespace quarrow::cli
