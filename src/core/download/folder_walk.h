// A disk folder downloaded whole: its tree is listed folder by folder as the
// walk goes, each file handed on as a task as soon as its folder has been
// listed, and each folder made below the save folder (empty ones too), so a
// large tree never sits whole in memory before its first file starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/download/task.h"
#include "core/text/text.h"

namespace quarrow::download {

// Folders below the folder asked for, at most.
inline constexpr int kMaxFolderDepth = 64;

struct FolderWalkCalls {
  // A file of the tree, as a task whose folder is the file's own local folder.
  std::function<void(Task task)> file;
  // Something of the tree left out, in words that name it; the walk goes on.
  std::function<void(const Text& what)> skipped;
};

struct FolderWalkResult {
  int files = 0;    // handed on
  int folders = 0;  // made (or there already)
  int skipped = 0;  // things said and left out
};

// Walks the disk folder `folder_id`, called `name` on the disk, into
// `save_folder` + its safe name. Folders whose ids came before in the walk (a
// listing that loops), folders the local file system cannot hold and folders
// deeper than kMaxFolderDepth are said and skipped. With `smart_ke`, the ".ke"
// suffixes of uploads come off the file names. Ends early when `cancel` is set.
FolderWalkResult walk_disk_folder(const Text& folder_id, const Text& name, const Text& save_folder,
                                  const FolderWalkCalls& calls, bool smart_ke,
                                  const std::atomic<bool>* cancel = nullptr);

// Walks one folder after another on a thread of its own; the calls run there.
// Its destructor ends the walk under way and joins the thread.
class FolderWalker {
 public:
  explicit FolderWalker(FolderWalkCalls calls);
  ~FolderWalker();
  FolderWalker(const FolderWalker&) = delete;
  FolderWalker& operator=(const FolderWalker&) = delete;

  void walk(const Text& folder_id, const Text& name, const Text& save_folder, bool smart_ke);
  // A walk is under way or waiting.
  bool busy() const;
  void cancel();

 private:
  struct Job {
    Text id, name, save_folder;
    bool smart_ke = false;
  };
  void loop();

  const FolderWalkCalls calls_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool walking_ = false;
  bool ending_ = false;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace quarrow::download
