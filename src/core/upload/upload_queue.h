// The upload queue: its rows, the size rule that admits a file, and the worker
// routine that sends every waiting row, one after another.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/net/rate_limiter.h"
#include "core/text/json_doc.h"
#include "core/text/text.h"

namespace quarrow::upload {

// 100 MiB, the "100MB" of the upload window's label.
inline constexpr int64_t kMaxUploadSize = 104857600;
// At least one byte and at most kMaxUploadSize; a missing path reads -1, a folder 0.
inline bool upload_size_accepted(int64_t size) { return size >= 1 && size <= kMaxUploadSize; }

// One row of the upload list: 0 number, 1 file name, 2 size text, 3 state,
// 4 local folder ending with "/", 5 destination folder id, 6 the path below
// that folder the file goes into ("A/B"; "" the folder itself) — for a row of
// a folder (its name ends with "/"), the folder's own path.
enum UploadColumn {
  kNumberColumn, kNameColumn, kSizeColumn, kStateColumn, kFolderColumn, kFolderIdColumn, kSubfolderColumn
};
using UploadTask = std::array<Text, 7>;

// The state texts the runner looks for and writes.
extern const Text kWaitingState;    // "等待上传"
extern const Text kSendingState;    // "正在上传"
extern const Text kUnknownState;    // "上传异常，未知状态"
Text size_refused_state(int64_t size);  // "文件尺寸超出范围(" + size + ")"

// A row for the path, numbered `number`, waiting to go to the folder.
UploadTask new_upload_task(int number, const Text& path, int64_t size, const Text& folder_id);
// The rows for the acceptable files among CR LF-separated paths (a trailing CR LF
// adds nothing), numbered on from `rows_before`; the others are left out silently.
std::vector<UploadTask> upload_tasks_for(const Text& paths, const Text& folder_id, int rows_before);
// Why the upload list does not take a path, in words ("" when it does): a
// folder, a file that is not there, an empty file, one over 100 MB.
Text upload_refusal(const Text& path);

// The queue as the runner sees it. Rows are only ever appended, never removed.
class UploadRows {
 public:
  virtual ~UploadRows() = default;
  virtual int count() = 0;
  virtual UploadTask row(int index) = 0;
  virtual void set_state(int index, const Text& state) = 0;
  // The row has its end state: `answer` is the service's parsed answer, or null
  // when the file was refused or no answer could be read.
  virtual void row_done(int index, const util::JsonDoc* answer) {
    (void)index;
    (void)answer;
  }
};

// Rows in memory, safe to append to from one thread while the runner works on
// another.
class MemoryUploadRows : public UploadRows {
 public:
  int count() override;
  UploadTask row(int index) override;
  void set_state(int index, const Text& state) override;
  void append(const UploadTask& task);

 private:
  std::mutex mutex_;
  std::vector<UploadTask> rows_;
};

// Sends one file; upload_file unless a test or tool replaces it.
using UploadSender = std::function<Text(const Text& path, const Text& folder_id, const std::atomic<bool>* cancel)>;

// Files sent at once by default (同时上传), and at most.
inline constexpr int kDefaultUploadJobs = 2;
inline constexpr int kMaxUploadJobs = 4;

// The worker routine: sends every row that reads "等待上传", in row order,
// `parallel` at once, until none waits, so rows appended during a run go out
// in it. Each file's size is tested again before it is sent. A row below a
// folder of the disk first has that folder made (or found by name); a folder's
// own row only that. Returns false when the flag stopped the run; the rows
// being sent then keep "正在上传" and nothing more is written. Every byte
// upload_file sends is taken from `limit` when one is given.
bool upload_runner(UploadRows& rows, const std::atomic<bool>* cancel, const UploadSender& send = {},
                   int parallel = 1, net::RateLimiter* limit = nullptr);

}  // namespace quarrow::upload
