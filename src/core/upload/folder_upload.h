// Local folders uploaded whole: a row per folder and per file of the tree,
// and the folders of the disk they go into, made (or found by name) when the
// first row that needs one comes to be sent.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/text/text.h"
#include "core/upload/upload_queue.h"

namespace quarrow::upload {

// Levels below the folder added, at most.
inline constexpr int kMaxLocalDepth = 64;

// A row of a folder of the tree: its name ends with "/".
bool is_folder_row(const UploadTask& task);

// The rows for the local folder `path` and everything below it, numbered on
// from `rows_before`, going into the disk folder `folder_id`: the folder
// itself, then per folder its files (in name order) and its sub-folders. A
// file the service cannot take (empty, over 100 MiB) gets its refusal as its
// state at once, so it is said before anything is sent. Links to folders are
// not followed; what cannot be read or lies deeper than kMaxLocalDepth is
// left out and said in `skipped`.
std::vector<UploadTask> upload_tasks_for_folder(const Text& path, const Text& folder_id, int rows_before,
                                                std::vector<Text>* skipped = nullptr);

// The rows for CR LF-separated paths, files and folders alike: files as
// upload_tasks_for takes them, folders with their trees.
std::vector<UploadTask> upload_tasks_for_paths(const Text& paths, const Text& folder_id, int rows_before,
                                               std::vector<Text>* skipped = nullptr);

// The disk folders a run sends into, by their path below a folder: each made
// with the service's folder creation the first time it is needed, or found
// among the folder's sub-folders by name. Safe to share between the senders
// of one run.
class RemoteFolders {
 public:
  struct Found {
    Text id;        // "" when it could not be made
    Text error;     // why, in words that name the folder
    bool made = false;  // created in this run, not found there
  };
  // `below` is "A/B/C" under the folder `parent_id`; "" is the parent itself.
  Found resolve(const Text& parent_id, const Text& below);

 private:
  Found child(const Text& parent_id, const Text& name);

  std::mutex mutex_;
  std::map<Text, Found> found_;  // by parent id + "/" + path
};

}  // namespace quarrow::upload
