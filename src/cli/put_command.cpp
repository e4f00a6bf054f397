// quarrow-cli put: local files and folders into a folder of the disk, through
// the upload queue's runner, so the size rule and the answers are those of the
// window. A folder goes with its tree; its folders are made on the disk (or
// found there by name) as its files need them.
#include <unistd.h>

#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/download_options.h"
#include "cli/terminal_text.h"
#include "core/config/settings.h"
#include "core/net/rate_limiter.h"
#include "core/text/codepage.h"
#include "core/text/file_ops.h"
#include "core/upload/folder_upload.h"
#include "core/upload/upload_queue.h"

namespace quarrow::cli {
namespace {

constexpr char kUsageText[] = "usage: quarrow-cli put FILE|DIR... [--folder FOLDER_ID] [--limit-rate RATE]";

// Prints each row's line once it has its end state, in row order whatever
// order the files ended in: the local path and what became of it.
class CliUploadRows : public upload::MemoryUploadRows {
 public:
  explicit CliUploadRows(bool json) : json_(json) {}

  void row_done(int index, const util::JsonDoc* answer) override {
    const bool ok = answer && answer->get_text("zt") == "1";
    const upload::UploadTask task = row(index);
    std::string line, path = shown_path(task);
    const std::string state = utf8(task[upload::kStateColumn]);
    if (json_)
      line = "\n  {\"path\":" + json_quote(path) + ",\"info\":" + json_quote(state) + ",\"ok\":" + (ok ? "true" : "false") + "}";
    else
      line = escape_for_terminal(path) + '\t' + escape_for_terminal(state) + '\n';
    std::lock_guard lock(mutex_);
    failures_ += ok ? 0 : 1;
    lines_[index] = std::move(line);
    for (auto it = lines_.begin(); it != lines_.end() && it->first == printed_; it = lines_.erase(it), ++printed_)
      std::cout << (json_ ? (printed_ == 0 ? "[" : ",") : "") << it->second;
    std::cout.flush();
  }
  int failures() const { return failures_; }

  static std::string shown_path(const upload::UploadTask& task) {
    std::string path = util::local_path(task[upload::kFolderColumn] + task[upload::kNameColumn]);
    if (upload::is_folder_row(task)) path.pop_back();
    return path;
  }

 private:
  bool json_;
  std::mutex mutex_;
  std::map<int, std::string> lines_;  // ended, waiting for the rows before them
  int printed_ = 0;
  int failures_ = 0;
};

}  // namespace

int cmd_put(Context& ctx) {
  Text folder = "-1";
  std::vector<std::string> files;
  int64_t limit_rate = 0;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& arg = ctx.args[i];
    if (arg == "--folder") {
      if (i + 1 == ctx.args.size()) fail(kUsage, kUsageText);
      folder = parse_disk_id(ctx.args[++i], true).id;
    } else if (arg == "--limit-rate") {
      if (i + 1 == ctx.args.size()) fail(kUsage, kUsageText);
      limit_rate = parse_limit_rate(ctx.args[++i], kUsageText);
    } else if (!arg.empty() && arg[0] == '-') {
      fail(kUsage, kUsageText);
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) fail(kUsage, kUsageText);
  require_login();

  std::string cwd;
  if (char buffer[4096]; ::getcwd(buffer, sizeof buffer)) cwd = buffer;
  CliUploadRows rows(ctx.json);
  std::vector<Text> skipped;
  for (const std::string& file : files) {
    Text path = util::from_local_path((!file.empty() && file[0] == '/') || cwd.empty() ? file : cwd + "/" + file);
    if (util::is_folder(path)) {
      for (const upload::UploadTask& task : upload::upload_tasks_for_folder(path, folder, rows.count(), &skipped))
        rows.append(task);
    } else {
      // Every file gets a row, so a file the size rule refuses is reported too.
      rows.append(upload::new_upload_task(rows.count() + 1, path, util::file_size(path), folder));
    }
  }
  for (const Text& what : skipped) std::cerr << escape_for_terminal(utf8(what)) << '\n';
  // What the service cannot take is said before anything is sent.
  for (int i = 0; i < rows.count(); ++i) {
    const upload::UploadTask task = rows.row(i);
    if (task[upload::kStateColumn] == upload::kWaitingState) continue;
    std::cerr << escape_for_terminal(CliUploadRows::shown_path(task)) << '\t'
              << escape_for_terminal(utf8(task[upload::kStateColumn])) << '\n';
    rows.row_done(i, nullptr);
  }
  net::RateLimiter limit(limit_rate);
  upload::upload_runner(rows, nullptr, {}, config::load_settings().upload_jobs, &limit);
  if (ctx.json) std::cout << (rows.count() == 0 ? "[" : "") << "\n]\n";
  return rows.failures() == 0 && skipped.empty() ? kOk : kFailed;
}

}  // namespace quarrow::cli
