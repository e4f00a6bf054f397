/*
 * Turns local folders and lists of paths into upload task rows, and finds or creates the matching
 * remote folders. Walk goes through a local folder depth-first: each folder gets a row whose name
 * ends in "/", which is what is_folder_row checks. The folder's files follow in sorted order, then
 * its subfolders in sorted order, and every row is numbered one past the row before.
 * upload_tasks_for_paths splits a CR LF list and passes each path to the folder walk or to
 * upload_tasks_for, carrying the row count on. RemoteFolders::resolve maps a subfolder path below
 * a remote parent to a folder id one name at a time, caching ids under its mutex, and child finds
 * or creates each folder.
 */
#include "core/upload/folder_upload.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/disk/disk_ops.h"
#include "core/disk/listing.h"
#include "core/net/failure_text.h"
#include "core/text/codepage.h"
#include "core/text/file_ops.h"
#include "core/text/json_doc.h"
#include "core/text/size_text.h"
#include "core/text/text_search.h"

namespace quarrow::upload {
namespace {

namespace fs = std::filesystem;

// Walk holds references to the caller's locals, so it lives only during the call that builds it.
struct Walk {
  const Text& folder_id;
  int rows_before;
  std::vector<UploadTask>& tasks;
  std::vector<Text>* skipped;

  // Row numbers are 1-based and follow the rows already present: 3 rows before and 2 tasks made
  // give 6.
  int next_number() const { return rows_before + static_cast<int>(tasks.size()) + 1; }
  void skip(const Text& what) {
    if (skipped) skipped->push_back(what);
  }

  // The folder `local` (ending with "/"), called `below` under the destination.
  void folder(const Text& local, const Text& below, int depth) {
    std::vector<Text> files, folders;
    std::error_code error;
    // A failed open or step sets error and ends the loop; the entries read up to then are kept.
    for (fs::directory_iterator it(util::local_path(local), error), end; !error && it != end; it.increment(error)) {
      std::error_code kind_error;
      // symlink_status sees a link as a link, so links to folders are skipped rather than
      // followed, while links to anything else become files.
      const fs::file_status status = it->symlink_status(kind_error);
      const Text name = util::from_local_path(it->path().filename().string());
      if (fs::is_directory(status)) folders.push_back(name);
      else if (fs::is_symlink(status) && fs::is_directory(it->status(kind_error))) skip("不上传文件夹的链接："_t + local + name);
      else files.push_back(name);
    }
    if (error) skip("无法读取文件夹："_t + local);
    // Sorting by bytes makes the row order independent of the directory listing.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const Text& name : files) {
      const int64_t size = util::file_size(local + name);
      UploadTask task = new_upload_task(next_number(), local + name, size, folder_id);
      task[kSubfolderColumn] = below;
      // A refused file still gets a row, marked with its refusal state.
      if (!upload_size_accepted(size)) task[kStateColumn] = size_refused_state(size);
      tasks.push_back(std::move(task));
    }
    for (const Text& name : folders) {
      // A folder deeper than kMaxLocalDepth is reported and left out along with everything under
      // it.
      if (depth + 1 > kMaxLocalDepth) {
        skip("文件夹超过 "_t + Text::number(kMaxLocalDepth) + " 层，跳过："_t + local + name);
        continue;
      }
      // The folder's row comes before the rows of its contents; below grows by "/name" at each
      // level, as in "pics/2020".
      add_folder_row(local, name, below + "/" + name);
      folder(local + name + "/", below + "/" + name, depth + 1);
    }
  }

  void add_folder_row(const Text& parent, const Text& name, const Text& below) {
    // The name ends with "/" so that is_folder_row marks this row as a folder.
    UploadTask task{Text::number(next_number()), name + "/", Text(), kWaitingState, parent, folder_id, below};
    tasks.push_back(std::move(task));
  }
};

Text without_trailing_slashes(Text path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool is_folder_row(const UploadTask& task) {
  const Text& name = task[kNameColumn];
  return !name.empty() && name.back() == '/';
}

std::vector<UploadTask> upload_tasks_for_folder(const Text& path, const Text& folder_id, int rows_before,
                                                std::vector<Text>* skipped) {
  std::vector<UploadTask> tasks;
  const Text folder = without_trailing_slashes(path);
  const Text name = util::file_name_of_path(folder);
  Walk walk{folder_id, rows_before, tasks, skipped};
  // The chosen folder's own name is the below of its row and the root of every subfolder path
  // under it.
  walk.add_folder_row(util::folder_of_path(folder), name, name);
  walk.folder(folder + "/", name, 0);
  return tasks;
}

std::vector<UploadTask> upload_tasks_for_paths(const Text& paths, const Text& folder_id, int rows_before,
                                               std::vector<Text>* skipped) {
  std::vector<UploadTask> tasks;
  for (const Text& path : util::split_text(paths, "\r\n")) {
    // The rows made so far keep the numbering continuous across paths.
    const int before = rows_before + static_cast<int>(tasks.size());
    std::vector<UploadTask> more = util::is_folder(path) ? upload_tasks_for_folder(path, folder_id, before, skipped)
                                                         : upload_tasks_for(path, folder_id, before);
    std::move(more.begin(), more.end(), std::back_inserter(tasks));
  }
  return tasks;
}

RemoteFolders::Found RemoteFolders::resolve(const Text& parent_id, const Text& below) {
  // The lock is held through child's lookups and creations, so concurrent resolves run one at a
  // time, and a later one finds cached ids.
  std::lock_guard lock(mutex_);
  // Starting from the parent, an empty or all-"/" below resolves to parent_id without any lookup.
  Found found{parent_id, {}, false};
  Text path;
  for (const Text& name : util::split_text(below, "/")) {
    if (name.empty()) continue;
    path += "/" + name;
    // The key joins parent and path, so the same names under different parents are cached apart.
    const Text key = parent_id + path;
    if (auto it = found_.find(key); it != found_.end()) {
      found = it->second;
      continue;
    }
    found = child(found.id, name);
    // A failed step returns child's message at once and caches nothing, so a later call tries
    // again.
    if (found.id.empty()) return found;
    found_[key] = found;
  }
  return found;
}

RemoteFolders::Found RemoteFolders::child(const Text& parent_id, const Text& name) {
  disk::PageState state = disk::PageState::kUnreachable;
  // An existing subfolder with that name is used first; state reports how the listing went.
  for (const disk::DiskEntry& e : disk::subfolder_entries(parent_id, &state))
    if (e.name == name && !e.id.empty()) return {e.id, {}, false};
  const Text failed = "创建文件夹\""_t + name + "\"失败！"_t;
  // An expired login stops here before any creation is tried.
  if (state == disk::PageState::kLoggedOut) return {{}, failed + "登录已过期，请重新登录。"_t, false};
  util::JsonDoc answer;
  if (!answer.parse(disk::create_folder(parent_id, name, {}))) return {{}, failed + net::last_failure_text(), false};
  if (answer.get_text("zt") != "1") return {{}, failed + answer.get_text("info"), false};
  const Text id = answer.get_text("text");
  if (id.empty()) return {{}, failed + "服务器没有给出文件夹编号"_t, false};
  // The last field is true only when this call created the folder.
  return {id, {}, true};
}

}  // namespace quarrow::upload
