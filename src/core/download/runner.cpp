#include "core/download/runner.h"

#include <algorithm>

#include "core/config/run_dir.h"
#include "core/download/answer_checks.h"
#include "core/download/direct_link.h"
#include "core/download/partial_file.h"
#include "core/download/progress.h"
#include "core/download/ranged_download.h"
#include "core/download/segmented_download.h"
#include "core/download/task_records.h"
#include "core/net/http_client.h"
#include "core/state/download_state.h"
#include "core/state/settings.h"
#include "core/text/file_ops.h"
#include "core/text/size_text.h"

namespace quarrow::download {
namespace {

enum class Next { go_on, stop_run };

// One connection onto a file that holds its bytes from the start goes as it
// always has: the rest from the file's size on. Anything else is fetched in pieces.
Text transfer(const Text& url, const Text& path, int64_t size, bool resume, const TransferOptions& options,
              const ProgressRoutine& progress) {
  const std::vector<ByteRange>& done = options.done;
  const bool from_start = done.empty() || (done.size() == 1 && done[0].first == 0);
  if (options.connections == 1 && from_start)
    return ranged_download(url, path, progress, done.empty() ? size : done[0].end, resume, options);
  return segmented_download(url, path, progress, options);
}

// The last path segment of a URL, for a task that has no name from anywhere else.
Text name_from_url(const Text& url) {
  Text path = url.substr(0, url.find_first_of("?#"));
  size_t scheme = path.find("://");
  if (scheme != Text::npos && path.find('/', scheme + 3) == Text::npos) return {};
  return path.substr(path.rfind('/') + 1);
}

class Run {
 public:
  Run(TaskQueue& queue, RunStatus& status, RunHost& host)
      : queue_(queue), status_(status), host_(host), state_(state::download_state()) {}

  RunOutcome go() {
    for (;;) {
      // The rows there now; rows appended from now on wait for the next pass.
      std::vector<TaskId> pass;
      for (const QueuedTask& t : queue_.tasks(TaskList::download))
        if (std::find(failed_.begin(), failed_.end(), t.id) == failed_.end()) pass.push_back(t.id);
      for (TaskId id : pass) {
        if (state_.stop_requested) break;
        if (task(id) == Next::stop_run) break;
      }
      queue_.renumber_completed();
      // Another pass only for a run that got as far as a transfer: one whose
      // every row was a dead link ends here, like a stopped one.
      if (state_.stop_requested || out_.unreachable || !transferred_ || waiting_rows() == 0) break;
    }
    out_.stopped = state_.stop_requested;
    const bool finished = transferred_ && !out_.stopped && !out_.unreachable;
    status_.set(0, finished ? "下载完成"_t : "已停止"_t);
    status_.set_running(false);
    state::release_run();
    return out_;
  }

 private:
  int waiting_rows() const { return queue_.count(TaskList::download) - static_cast<int>(failed_.size()); }

  void show_progress(TaskId id, const ProgressDisplay& d) {
    if (!d.shown) return;
    status_.set(2, d.size_text, d.size_tooltip);
    status_.set(3, d.speed_text);
    queue_.set_cell(TaskList::download, id, kSizeColumn, d.row_size);
    queue_.set_cell(TaskList::download, id, kProgressColumn, d.row_progress);
  }

  Next task(TaskId id) {
    std::optional<TaskRow> found = queue_.find(TaskList::download, id);
    if (!found) return Next::go_on;  // gone meanwhile
    const TaskRow row = *found;
    const Text& link = row[kLinkColumn];
    const Text& password = row[kPasswordColumn];
    Text folder = row[kFolderColumn];
    if (folder.empty() || !util::is_folder(folder)) {
      folder = config::default_download_dir();
      queue_.set_cell(TaskList::download, id, kFolderColumn, folder);
      util::ensure_folder(folder);
    }

    Text direct, error, found_name, found_size;
    bool answered = true;
    if (!link.empty()) {
      net::CancelScope scope(&state_.stop_requested);
      direct = resolve_direct_link(link, password, found_name, found_size, error, &answered);
    } else {
      direct = row[kDirectColumn];
    }
    if (state_.stop_requested) return Next::stop_run;
    if (direct.empty()) return answered ? dead_link(id, link, password, error) : unreachable();

    status_.set(0, "正在下载"_t);
    const Text key = link.empty() ? direct : link;
    Text wanted = safe_file_name(row[kNameColumn]);
    if (wanted.empty()) wanted = safe_file_name(found_name);
    if (wanted.empty()) wanted = safe_file_name(name_from_url(direct));
    if (wanted.empty()) wanted = "download";
    const Target target = choose_target(folder, wanted, key);
    if (target.path.empty()) return failed(id, row[kNameColumn], failure::cannot_open_file());
    // The size the share page shows now; the row's size column may show what
    // an earlier run of this task reported, no announcement of the service's.
    const Text announced = found_size;
    if (std::optional<LocalFile> there = already_there(folder, wanted, target, direct, announced)) {
      if (state_.stop_requested) return Next::stop_run;
      return skipped(id, *there);
    }
    if (state_.stop_requested) return Next::stop_run;
    if (target.name != row[kNameColumn]) queue_.set_cell(TaskList::download, id, kNameColumn, target.name);
    status_.set(1, target.name);

    state_.task = id;
    state_.busy = 1;
    transferred_ = true;
    if (state_.stop_requested) {  // the stop came between the check above and now
      state_.busy = 0;
      return Next::stop_run;
    }
    const bool resume = target.own_partial && host_.resume_enabled() &&
                        (target.expected_size < 0 || target.partial_size <= target.expected_size);
    TransferOptions options;
    if (resume) options.known = {target.expected_size, target.record.etag, target.record.last_modified};
    options.cancel = &state_.stop_requested;
    // The record goes down before the file is created or emptied, so a file
    // without one is never ours; it names the server's file it is a part of.
    options.on_accepted = [&](const FileIdentity& answer) {
      return write_record(target.path, {key, answer.size, answer.etag, answer.last_modified, {}});
    };
    options.on_ranges = [&](const FileIdentity& answer, const std::vector<ByteRange>& done,
                            const std::vector<ByteRange>& durable) {
      return write_record(target.path, {key, answer.size, answer.etag, answer.last_modified, durable, done, {}});
    };
    options.announced = announced;
    options.connections = std::clamp(state::settings().connections.load(), 1, 8);
    if (resume) options.done = ranges_in_file(target.record, target.partial_size);
    progress_.start_transfer();
    const Text result = transfer(direct, target.path, resume ? target.partial_size : 0, resume, options,
                                 [&](int64_t total, int64_t position, int64_t elapsed, int64_t new_bytes) {
                                   show_progress(id, progress_.report(total, position, elapsed, new_bytes));
                                 });

    if (state_.busy == 0 || state_.stop_requested) return Next::stop_run;  // the row keeps its partial file
    if (result != "ok") return failed(id, target.name, result);

    show_progress(id, progress_.report(0, 0, 0, 0));
    remove_record(target.path);
    host_.completion_sound();
    // The completed list is a history: every finished download has its row,
    // naming the file it saved, also when the same link was saved before.
    if (std::optional<TaskRow> done = queue_.find(TaskList::download, id)) queue_.insert_completed_at_top(*done);
    queue_.remove(TaskList::download, id);
    ++out_.completed;
    return Next::go_on;
  }

  // A file that a download before finished: of this name (or one of its
  // numbered ones), no record beside it, and of the server's size exactly
  // (asked for when the size announced allows it).
  std::optional<LocalFile> already_there(const Text& folder, const Text& name, const Target& target,
                                         const Text& direct, const Text& announced) {
    std::vector<LocalFile> files = finished_files(folder, name, target);
    if (const std::optional<SizeBounds> bounds = announced_size(announced))
      std::erase_if(files, [&](const LocalFile& f) { return !bounds->contains(f.size); });
    if (files.empty()) return std::nullopt;
    const std::optional<int64_t> size = server_file_size(direct, &state_.stop_requested);
    for (const LocalFile& f : files)
      if (size && f.size == *size) return f;
    return std::nullopt;
  }

  // The file is there whole: the row goes to the completed list, saying so.
  Next skipped(TaskId id, const LocalFile& there) {
    transferred_ = true;
    const Text name = util::file_name_of_path(there.path);
    status_.set(1, name + " 已存在，跳过"_t);
    std::optional<TaskRow> row = queue_.find(TaskList::download, id);
    if (row) {
      (*row)[kNameColumn] = name;
      (*row)[kSizeColumn] = util::size_text(there.size);
      (*row)[kProgressColumn] = "已存在，跳过"_t;
      queue_.insert_completed_at_top(*row);
    }
    queue_.remove(TaskList::download, id);
    out_.skipped.push_back(name);
    return Next::go_on;
  }

  Next dead_link(TaskId id, const Text& link, const Text& password, const Text& error) {
    host_.copy_to_clipboard(password.empty() ? link : "链接:"_t + link + "\r\n密码:"_t + password);
    auto question = std::make_shared<UserQuestion>("下载文件失败，下载地址已失效！\r\n链接:"_t + link +
                                                   "\r\n密码:"_t + password +
                                                   "\r\n下载地址已复制，请手动打开网页粘贴下载地址进行查看!\r\n"_t + error);
    host_.ask(question);
    // Given up (a stop, the program going): the row stays for the next run.
    if (!question->wait(state_.stop_requested)) return Next::stop_run;
    queue_.remove(TaskList::download, id);
    ++out_.dead_links;
    return Next::go_on;
  }

  // An outage, not a dead link: the row stays for the next run.
  Next unreachable() {
    out_.unreachable = true;
    status_.set(1, "无法连接服务器，请检查网络后重试。"_t);
    return Next::stop_run;
  }

  // The row stays where it is, with its partial file, and the run goes on
  // with the rows after it.
  Next failed(TaskId id, const Text& name, const Text& why) {
    failed_.push_back(id);
    const Text text = name + " 下载失败："_t + why;
    status_.set(1, text);
    out_.failures.push_back(text);
    out_.failure_kinds.push_back(failure_kind(why));
    return Next::go_on;
  }

  TaskQueue& queue_;
  RunStatus& status_;
  RunHost& host_;
  state::DownloadState& state_;
  ProgressState progress_;
  RunOutcome out_;
  std::vector<TaskId> failed_;  // rows that failed in this run
  bool transferred_ = false;    // a transfer has begun in this run (busy was set)
};

}  // namespace

bool begin_download_run(const TaskQueue& queue, RunStatus& status) {
  if (queue.count(TaskList::download) == 0 || !state::claim_run()) return false;
  status.set_running(true);
  return true;
}

bool stop_download_run(const TaskQueue& queue) {
  if (queue.count(TaskList::download) == 0) return false;
  return state::request_stop();
}

bool download_run_active() { return state::download_state().running; }

RunOutcome download_runner(TaskQueue& queue, RunStatus& status, RunHost& host) {
  return Run(queue, status, host).go();
}

}  // namespace quarrow::download
