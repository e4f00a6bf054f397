/*
 * Builds upload rows from local paths and sends them. upload_runner runs one shared Run on the
 * calling thread plus up to kMaxUploadJobs−1 more. Each thread loops in work(): claim() takes the
 * next row reading kWaitingState under Run's mutex, marks it kSendingState, and send_row sends it.
 * A row below a disk subfolder first resolves that folder through the run's shared RemoteFolders.
 * A row that completes goes through finish, which writes the end state before handing the parsed
 * answer, or null, to row_done.
 */
#include "core/upload/upload_queue.h"

#include <algorithm>
#include <thread>

#include "core/net/http_client.h"
#include "core/text/json_text.h"
#include "core/upload/folder_upload.h"
#include "core/upload/upload_request.h"
#include "core/text/file_ops.h"
#include "core/text/size_text.h"
#include "core/text/text_search.h"

namespace quarrow::upload {

const Text kWaitingState = "等待上传"_t;
const Text kSendingState = "正在上传"_t;
const Text kUnknownState = "上传异常，未知状态"_t;

// Also covers a missing path: a size of -1 gives the same text ending in "(-1)".
Text size_refused_state(int64_t size) { return "文件尺寸超出范围("_t + Text::number(size) + ")"; }

UploadTask new_upload_task(int number, const Text& path, int64_t size, const Text& folder_id) {
  // The seventh column, the subfolder path, stays empty here, so the row goes straight into
  // `folder_id`.
  return {Text::number(number), util::file_name_of_path(path), util::size_text(size), kWaitingState,
          util::folder_of_path(path), folder_id};
}

std::vector<UploadTask> upload_tasks_for(const Text& paths, const Text& folder_id, int rows_before) {
  std::vector<UploadTask> tasks;
  for (const Text& path : util::split_text(paths, "\r\n")) {
    int64_t size = util::file_size(path);
    if (!upload_size_accepted(size)) continue;
    // Only accepted files take a number. With rows_before 5 and three paths whose second is empty,
    // the rows are numbered 6 and 7.
    tasks.push_back(new_upload_task(rows_before + static_cast<int>(tasks.size()) + 1, path, size, folder_id));
  }
  return tasks;
}

Text upload_refusal(const Text& path) {
  // Tested before the size, since a folder's size reads 0 and would otherwise be called an empty
  // file.
  if (util::is_folder(path)) return "文件夹不能上传"_t;
  const int64_t size = util::file_size(path);
  if (size < 0) return "文件不存在或无法读取"_t;
  if (size == 0) return "空文件不能上传"_t;
  if (size > kMaxUploadSize) return "文件超过 100 MB，不能上传"_t;
  return {};
}

int MemoryUploadRows::count() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

UploadTask MemoryUploadRows::row(int index) {
  std::lock_guard lock(mutex_);
  // An out-of-range index yields an all-empty row, whose state is never kWaitingState, so claim
  // passes over it.
  return index >= 0 && index < static_cast<int>(rows_.size()) ? rows_[index] : UploadTask{};
}

void MemoryUploadRows::set_state(int index, const Text& state) {
  std::lock_guard lock(mutex_);
  if (index >= 0 && index < static_cast<int>(rows_.size())) rows_[index][kStateColumn] = state;
}

void MemoryUploadRows::append(const UploadTask& task) {
  std::lock_guard lock(mutex_);
  rows_.push_back(task);
}

namespace {

// One run: the senders claim the waiting rows in order, one at a time.
class Run {
 public:
  Run(UploadRows& rows, const std::atomic<bool>* cancel, const UploadSender& send, net::RateLimiter* limit)
      : rows_(rows), cancel_(cancel), send_(send), limit_(limit) {}

  bool stopped() const { return cancel_ && cancel_->load(); }

  // Sends rows until none waits; false when stopped.
  bool work() {
    net::CancelScope scope(cancel_);
    util::JsonDoc doc;
    // One JsonDoc per thread, reparsed for each row; the answer row_done receives is this same
    // doc.
    for (int i; (i = claim()) >= 0;) {
      if (!send_row(i, doc)) return false;
    }
    // Also false when the flag was set, because claim then returns -1 and ends the loop.
    return !stopped();
  }

 private:
  // The next waiting row, marked as being sent; -1 when none waits.
  int claim() {
    std::lock_guard lock(mutex_);
    if (stopped()) return -1;
    // next_ only moves forward, so each row is claimed at most once per run. The count is read
    // again on every claim, so rows appended meanwhile are reached.
    for (const int n = rows_.count(); next_ < n; ++next_) {
      if (rows_.row(next_)[kStateColumn] != kWaitingState) continue;
      rows_.set_state(next_, kSendingState);
      return next_++;
    }
    return -1;
  }

  void finish(int i, const Text& state, const util::JsonDoc* answer) {
    rows_.set_state(i, state);
    rows_.row_done(i, answer);
  }

  bool send_row(int i, util::JsonDoc& doc) {
    const UploadTask task = rows_.row(i);
    Text folder_id = task[kFolderIdColumn];
    if (!task[kSubfolderColumn].empty() || is_folder_row(task)) {
      const RemoteFolders::Found found = folders_.resolve(folder_id, task[kSubfolderColumn]);
      // Stopping here returns before finish, so the row keeps kSendingState.
      if (stopped()) return false;
      if (found.id.empty()) {
        finish(i, found.error, nullptr);
        return true;
      }
      if (is_folder_row(task)) {
        const Text state = found.made ? "文件夹已创建"_t : "文件夹已存在"_t;
        // A service-shaped answer ({"zt":1,"info":…}) is built so row_done sees folder rows like
        // file rows.
        doc.parse("{\"zt\":1,\"info\":" + util::json_string_literal(state) + "}");
        finish(i, state, &doc);
        return true;
      }
      folder_id = found.id;
    }
    const Text path = task[kFolderColumn] + task[kNameColumn];
    const int64_t size = util::file_size(path);
    // Tested again because the file may have changed since its row was listed.
    if (!upload_size_accepted(size)) {
      finish(i, size_refused_state(size), nullptr);
      return true;
    }
    // Without an injected sender, upload_file runs with its default cookie and the rate limiter;
    // an injected sender gets no limiter.
    const Text answer = send_ ? send_(path, folder_id, cancel_) : upload_file(path, folder_id, {}, cancel_, limit_);
    if (stopped()) return false;
    // An answer that does not parse, such as the "" of a failed request, ends as kUnknownState.
    if (doc.parse(answer)) finish(i, doc.get_text("info"), &doc);
    else finish(i, kUnknownState, nullptr);
    return true;
  }

  UploadRows& rows_;
  const std::atomic<bool>* cancel_;
  const UploadSender& send_;
  net::RateLimiter* limit_;
  RemoteFolders folders_;
  std::mutex mutex_;
  int next_ = 0;
};

}  // namespace

bool upload_runner(UploadRows& rows, const std::atomic<bool>* cancel, const UploadSender& send, int parallel,
                   net::RateLimiter* limit) {
  Run run(rows, cancel, send, limit);
  std::vector<std::thread> others;
  std::atomic<bool> all_done{true};
  // k starts at 1 because the calling thread works too: parallel 3 starts 2 more threads, and
  // parallel 0 or 1 starts none.
  for (int k = 1; k < std::clamp(parallel, 1, kMaxUploadJobs); ++k)
    others.emplace_back([&] {
      if (!run.work()) all_done = false;
    });
  if (!run.work()) all_done = false;
  for (std::thread& t : others) t.join();
  return all_done && !run.stopped();
}

}  // namespace quarrow::upload
