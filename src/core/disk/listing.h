// Listing a disk folder: its sub-folders cut from the folder page, its files
// paged through the task endpoint. Both come back as JSON texts of our own:
//   folders: {"user":…,"FolderNum":"n","FolderList":[{"id","name","des","pwd","onof","url"},…]}
//   files:   {"FileNum":"n","FileList":[{"id","name_all","size","time","des"},…]}
#pragma once

#include <vector>

#include "core/disk/disk_entry.h"
#include "core/disk/file_pages.h"
#include "core/text/text.h"

namespace quarrow::disk {

enum class PageState {
  kLoggedIn,     // the page of a logged-in user
  kLoggedOut,    // an answer came, but it is the page a logged-out visitor gets
  kUnreachable,  // no answer at all
};

// File pages asked for at once by list_files.
inline constexpr int kFilePagesAhead = 4;

// An empty id is the root ("-1"); a null or empty cookie is a copy of the log-in
// cookie. The folder information requests run concurrently (at most 8 at once),
// and list_files asks for the next pages before the answers before them are
// in once two pages have come back full (kFilePagesAhead at once, so a few
// pages past the end may be asked for); the result is the same as one after
// the other. `end` says whether the file list is whole or was cut short by a
// page that got no answer, was not one, or was a refusal (whose words go to
// `refusal`).
Text list_folders(const Text& folder_id, Text* cookie = nullptr, PageState* state = nullptr);
Text list_files(const Text& folder_id, Text* cookie = nullptr, PagesEnd* end = nullptr, Text* refusal = nullptr);

struct FolderListing {
  Text folders;
  Text files;
  PageState state;
  PagesEnd files_end = PagesEnd::complete;
  Text files_refusal;  // the service's words when a file page was a refusal
};
// Both listings of a folder, fetched at the same time.
FolderListing list_folder(const Text& folder_id);

// Both listings of a folder as typed entries, decoded once from the answers:
// the folders first in the folder page's order, then the files in the order
// of their pages. Fetched as list_folder fetches them.
struct DiskListing {
  std::vector<DiskEntry> entries;
  PageState state = PageState::kUnreachable;
  PagesEnd files_end = PagesEnd::complete;
  Text files_refusal;
};
DiskListing list_folder_entries(const Text& folder_id);

// The sub-folders of a folder as its page names them: ids and names only,
// without the information request per folder.
std::vector<DiskEntry> subfolder_entries(const Text& folder_id, PageState* state = nullptr);

// The texts a one-at-a-time listing gives, each request after the answer
// before it (for comparison and benchmarks).
FolderListing list_folder_sequentially(const Text& folder_id);

}  // namespace quarrow::disk
