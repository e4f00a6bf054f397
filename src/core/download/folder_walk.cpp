/*
 * Walks a folder of the disk service depth-first. It creates the matching local folders under the
 * save folder and hands the caller a download task for each listed file. Each problem is counted
 * and reported as a skip rather than ending the walk. FolderWalker runs such walks one at a time
 * from a queue on its own thread, and its cancel flag stops the walk under way.
 */
#include "core/download/folder_walk.h"

#include <unordered_set>
#include <vector>

#include "core/disk/disk_ops.h"
#include "core/disk/listing.h"
#include "core/download/ke_suffix.h"
#include "core/download/partial_file.h"
#include "core/net/failure_text.h"
#include "core/net/http_client.h"
#include "core/text/file_ops.h"
#include "core/text/json_doc.h"

namespace quarrow::download {
namespace {

// depth is 0 for the top folder and grows by one per level below it.
struct Pending {
  Text id;
  Text local;  // ending with "/"
  Text shown;  // the path below the save folder, for messages
  int depth = 0;
};

// A folder that already exists counts as made.
bool make_folder(const Text& path) { return util::is_folder(path) || util::ensure_folder(path); }

// The task of one listed file; nothing when the service gives no share link.
bool file_task(const disk::DiskEntry& entry, const Pending& at, bool smart_ke, Task& task, Text& why) {
  // The share info decides the task. A "zt" other than "1" gives the service's "info" text as the
  // reason, and a missing f_id means no task.
  util::JsonDoc info;
  if (!info.parse(disk::get_file_share_info(entry.id))) {
    why = net::last_failure_text(Text());
    if (why.empty()) why = "获取文件信息失败"_t;
    return false;
  }
  if (info.get_text("zt") != "1") {
    why = info.get_text("info");
    return false;
  }
  const Text key = info.get_text("info['f_id']");
  if (key.empty()) {
    why = "文件不存在"_t;
    return false;
  }
  // The password is left empty when "info.onof" is "0".
  const Text password = info.get_text("info.onof") == "0" ? Text() : info.get_text("info.pwd");
  Text name = safe_file_name(smart_ke ? strip_ke_suffix(entry.name) : entry.name);
  if (name.empty()) name = "未命名"_t;
  // An unknown (negative) size gets a placeholder text instead of a number.
  const Text size = entry.size >= 0 ? disk::size_text_of(entry.size) : "等待计算"_t;
  task = new_task(name, size, info.get_text("info['is_newd']") + "/" + key, password, at.local);
  return true;
}

}  // namespace

FolderWalkResult walk_disk_folder(const Text& folder_id, const Text& name, const Text& save_folder,
                                  const FolderWalkCalls& calls, bool smart_ke, const std::atomic<bool>* cancel) {
  net::CancelScope scope(cancel);
  auto stopped = [cancel] { return cancel && cancel->load(); };
  FolderWalkResult result;
  auto skip = [&](const Text& what) {
    ++result.skipped;
    if (calls.skipped) calls.skipped(what);
  };
  Text top = safe_file_name(name);
  if (top.empty()) top = "未命名"_t;
  // Every folder id met so far: one met again is a listing that loops (or
  // lists a folder twice), and walking it would never end.
  std::unordered_set<Text> seen{folder_id};
  std::vector<Pending> stack{{folder_id, util::with_trailing_slash(save_folder) + top + "/", top, 0}};
  while (!stack.empty() && !stopped()) {
    const Pending at = std::move(stack.back());
    stack.pop_back();
    // A folder that cannot be made is skipped together with everything below it.
    if (!make_folder(at.local)) {
      skip("无法创建文件夹，跳过："_t + at.local);
      continue;
    }
    ++result.folders;
    const disk::DiskListing listing = disk::list_folder_entries(at.id);
    if (stopped()) break;
    if (listing.state != disk::PageState::kLoggedIn) {
      skip("列出文件夹失败，跳过：\""_t + at.shown + "\"" +
           (listing.state == disk::PageState::kLoggedOut ? "（登录已过期）"_t : "（"_t + net::last_failure_text(Text()) + "）"_t));
      continue;
    }
    // An incomplete listing is reported, but the entries it did return are still walked.
    if (listing.files_end != disk::PagesEnd::complete)
      skip("文件夹\""_t + at.shown + "\"的文件列表不完整"_t +
           (listing.files_refusal.empty() ? Text() : "："_t + listing.files_refusal));
    // Sub-folders go on the stack in reverse, so they are walked in the listing's order.
    std::vector<Pending> below;
    for (const disk::DiskEntry& e : listing.entries) {
      if (!e.folder) continue;
      Text child = safe_file_name(e.name);
      if (child.empty()) child = "未命名"_t;
      const Text shown = at.shown + "/" + child;
      // A folder with an empty id, or an id already met, is skipped instead of walked.
      if (e.id.empty() || !seen.insert(e.id).second) {
        skip("文件夹\""_t + shown + "\"在列表中重复出现（列表循环），跳过"_t);
        continue;
      }
      // With the top at depth 0, a folder deeper than kMaxFolderDepth levels is skipped.
      if (at.depth + 1 > kMaxFolderDepth) {
        skip("文件夹\""_t + shown + "\"超过 "_t + Text::number(kMaxFolderDepth) + " 层，跳过"_t);
        continue;
      }
      below.push_back({e.id, at.local + child + "/", shown, at.depth + 1});
    }
    for (const disk::DiskEntry& e : listing.entries) {
      if (e.folder) continue;
      if (stopped()) break;
      Task task;
      Text why;
      if (!file_task(e, at, smart_ke, task, why)) {
        skip("下载\""_t + at.shown + "/" + e.name + "\"失败！"_t + why);
        continue;
      }
      ++result.files;
      if (calls.file) calls.file(std::move(task));
    }
    for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(std::move(*it));
  }
  return result;
}

FolderWalker::FolderWalker(FolderWalkCalls calls) : calls_(std::move(calls)), thread_([this] { loop(); }) {}

// Clears the queue and sets both ending_ and cancel_, so a walk under way stops at its next check
// before the join.
FolderWalker::~FolderWalker() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    jobs_.clear();
  }
  cancel_ = true;
  wake_.notify_all();
  thread_.join();
}

void FolderWalker::walk(const Text& folder_id, const Text& name, const Text& save_folder, bool smart_ke) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({folder_id, name, save_folder, smart_ke});
  }
  wake_.notify_all();
}

bool FolderWalker::busy() const {
  std::lock_guard lock(mutex_);
  return walking_ || !jobs_.empty();
}

// Only a walk under way needs the flag, since loop clears cancel_ at the start of each job.
void FolderWalker::cancel() {
  std::lock_guard lock(mutex_);
  jobs_.clear();
  if (walking_) cancel_ = true;
}

void FolderWalker::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Jobs are taken first in, first out. The walk runs unlocked, so walk(), busy() and cancel()
    // never wait for it.
    wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
    if (ending_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    walking_ = true;
    cancel_ = false;
    lock.unlock();
    walk_disk_folder(job.id, job.name, job.save_folder, calls_, job.smart_ke, &cancel_);
    lock.lock();
    walking_ = false;
  }
}

}  // namespace quarrow::download
