/*
 * Builds folder listings from two sources. One is the folder page HTML, scraped for sub-folder
 * names and ids and then enriched by get_folder_info requests run in parallel; the other is the
 * paged file list from file_pages. The list_* functions re-emit these as JSON text, while
 * folder_entries, file_entries and list_folder_entries produce DiskEntry values. list_folder and
 * list_folder_entries run the file pages on an async task while the calling thread reads the
 * folder page. Afterwards they restore the file task's failure record only when the folder page
 * reached the host.
 */
#include "core/disk/listing.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "core/disk/disk_ops.h"
#include "core/disk/file_pages.h"
#include "core/text/size_text.h"
#include "core/net/endpoints.h"
#include "core/net/http_client.h"
#include "core/net/web_request.h"
#include "core/state/login_state.h"
#include "core/text/codepage.h"
#include "core/text/json_doc.h"
#include "core/text/json_text.h"
#include "core/text/text_codec.h"
#include "core/text/text_search.h"

namespace quarrow::disk {
namespace {

constexpr int kMaxInfoRequests = 8;

// An empty id means the root folder, asked for as "-1".
Text root_if_empty(const Text& id) { return id.empty() ? Text("-1") : id; }

// Builds n empty object slots so each FolderList[i] path exists before it is filled: n 2 gives
// "[{},{}]", n 0 gives "[]".
Text empty_array_text(size_t n) {
  Text text = "[";
  for (size_t i = 0; i < n; ++i) text += i ? Text(",{}") : Text("{}");
  return text + "]";
}

Text escaped(const Text& text) { return util::js_escape(text, false, false, "\\u"); }

// The answers of get_folder_info for every id, in order, with up to `parallel`
// requests at once. Each worker starts from a copy of the cookie.
std::vector<Text> folder_infos(const std::vector<Text>& ids, const Text& cookie, int parallel) {
  std::vector<Text> answers(ids.size());
  // fetch-and-increment hands each index to exactly one worker, and each worker writes only its
  // own slots of answers, so the vector needs no lock.
  std::atomic<size_t> next{0};
  // Taken on the calling thread and installed in each worker with CancelScope, so the workers run
  // under the caller's cancel flag.
  const std::atomic<bool>* cancel = net::current_cancel_flag();
  auto work = [&] {
    net::CancelScope scope(cancel);
    Text own_cookie = cookie;
    // An empty id, from a piece without a folkey(...) call, gets no request and keeps an empty
    // answer.
    for (size_t i; (i = next++) < ids.size();)
      if (!ids[i].empty()) answers[i] = get_folder_info(ids[i], &own_cookie);
  };
  // At most one thread per id. With zero or one id, or parallel 1, the work runs on the calling
  // thread and no pool is made.
  int threads = std::min<int>(parallel, static_cast<int>(ids.size()));
  if (threads <= 1) {
    work();
    return answers;
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& thread : pool) thread.join();
  return answers;
}

// A folder page's sub-folders, with what their information requests said.
struct FolderPage {
  Text user;
  std::vector<Text> ids, names;
  std::vector<Text> infos;  // get_folder_info answers; "" where no id was found
};

FolderPage read_folder_page(const Text& folder_id, Text* cookie, PageState* state, int parallel) {
  Text own_cookie;
  // The same fallback as in task_request: a local copy of the login cookie when none is given.
  if (!cookie || cookie->empty()) {
    own_cookie = state::cookie_text();
    cookie = &own_cookie;
  }
  Text id = root_if_empty(folder_id);
  Text headers = net::kDiskHostHeader;
  int status = 0;
  net::WebRequestOptions options;
  options.cookie = cookie;
  options.headers = &headers;
  options.status = &status;
  Text page = util::utf8_to_gbk(net::web_request(
      net::disk_host() + "/mydisk.php?item=files&action=index&folder_node=0&folder_id=" + id, options));
  // Status 0 means no answer arrived. Otherwise a page containing "退出" counts as logged in, and
  // any other page as logged out.
  if (state) {
    *state = status == 0 ? PageState::kUnreachable
                         : (util::contains(page, "退出"_t) ? PageState::kLoggedIn : PageState::kLoggedOut);
  }
  FolderPage folders;
  folders.user = util::text_between(page, "id=\"f_wringurl\">u/", "<");
  std::vector<Text> pieces;
  // Only the text after the last "文件名/夹" header is searched, and each folder link up to its
  // closing div becomes one piece, giving one name and one id per folder.
  util::all_between(util::text_after_last(page, "文件名/夹"_t), "<a href=\"mydisk.php?item=files&action=index&",
                    "</div>", pieces);
  for (const Text& piece : pieces) {
    folders.names.push_back(util::html_unescape(util::text_between(piece, "&nbsp;", "<")));
    folders.ids.push_back(util::text_between(piece, "folkey(", ")"));
  }
  // parallel 0 skips the information requests and leaves infos empty; subfolder_entries passes 0
  // and reads only ids and names.
  if (parallel > 0) folders.infos = folder_infos(folders.ids, *cookie, parallel);
  return folders;
}

Text list_folders_with(const Text& folder_id, Text* cookie, PageState* state, int parallel) {
  const FolderPage folders = read_folder_page(folder_id, cookie, state, parallel);
  const size_t n = folders.ids.size();
  util::JsonDoc doc;
  doc.set_value("user", escaped(folders.user));
  doc.set_value("FolderNum", Text::number(n));
  // The array of n empty objects goes in first so the loop can set fields by path.
  doc.set_value("FolderList", empty_array_text(n), true);
  util::JsonDoc info;
  for (size_t i = 0; i < n; ++i) {
    Text item = "FolderList[" + Text::number(i) + "].";
    Text des, pwd, onof, url;
    // A folder without an id keeps des, pwd, onof and url empty. One info document is reused and
    // re-parsed for each folder.
    if (!folders.ids[i].empty()) {
      info.parse(folders.infos[i]);
      des = escaped(info.get_text("info.des"));
      pwd = info.get_text("info.pwd");
      onof = info.get_text("info.onof");
      url = info.get_text("info['new_url']");
    }
    // Names travel as they are: they need not be valid script literal bodies.
    doc.set_string(item + "id", folders.ids[i]);
    doc.set_string(item + "name", folders.names[i]);
    doc.set_value(item + "des", des);
    doc.set_string(item + "pwd", pwd);
    doc.set_string(item + "onof", onof);
    doc.set_string(item + "url", url);
  }
  return doc.to_text();
}

FilePages file_pages_of(const Text& folder_id, Text* cookie, int ahead, PagesEnd* end, Text* refusal) {
  Text own_cookie;
  if (!cookie || cookie->empty()) {
    own_cookie = state::cookie_text();
    cookie = &own_cookie;
  }
  // The cookie is passed by reference, so the answers' cookies are merged into the caller's text,
  // or into the local login copy.
  FilePages pages = file_pages(root_if_empty(folder_id), *cookie, ahead);
  if (end) *end = pages.end;
  if (refusal) *refusal = pages.refusal;
  // The caller says what went wrong as if the pages had been asked for on its thread.
  if (pages.end == PagesEnd::no_answer) net::restore_failure(pages.failure);
  return pages;
}

// Calls `each` with the id, name, size, time and "is_des" texts of every
// entry, in order; each page's answer is parsed once and let go of at once,
// so a listing costs little more than its answers.
template <typename Each>
void each_file_entry(FilePages& pages, Each each) {
  // seen stops at pages.entries, the total counted when the pages were read.
  size_t seen = 0;
  util::JsonDoc page;
  for (Text& answer : pages.pages) {
    page.parse(answer);
    // Each answer is released right after parsing, so this call leaves pages.pages holding empty
    // texts.
    answer = Text();
    const int m = page.count("text");
    for (int j = 0; j < m && seen < pages.entries; ++j, ++seen) {
      const Text from = "text[" + Text::number(j) + "]";
      each(page.get_text(from + ".id"), page.get_text(from + "['name_all']"), page.get_text(from + ".size"),
           page.get_text(from + ".time"), page.get_text(from + "['is_des']"));
    }
    page.clear();
  }
}

Text list_files_with(const Text& folder_id, Text* cookie, int ahead, PagesEnd* end, Text* refusal) {
  FilePages pages = file_pages_of(folder_id, cookie, ahead, end, refusal);
  // FileNum is written as a string, e.g. "FileNum":"42".
  Text text = "{\"FileNum\":\"" + Text::number(pages.entries) + "\",\"FileList\":[";
  size_t answers_size = 0;
  for (const Text& answer : pages.pages) answers_size += answer.size();
  // The entries take less room than the answers they come from.
  text.reserve(text.size() + answers_size);
  bool first = true;
  each_file_entry(pages, [&](const Text& id, const Text& name, const Text& size, const Text& time, const Text& des) {
    // Only the first object lacks a leading comma.
    text += first ? Text("{\"id\":") : Text(",{\"id\":");
    first = false;
    // Every field is a JSON string literal, so an entry reads
    // {"id":"…","name_all":"…","size":"…","time":"…","des":"…"}, with des carrying the page's
    // is_des text.
    text += util::json_string_literal(id);
    text += ",\"name_all\":" + util::json_string_literal(name);
    text += ",\"size\":" + util::json_string_literal(size);
    text += ",\"time\":" + util::json_string_literal(time);
    text += ",\"des\":" + util::json_string_literal(des) + "}";
  });
  text += "]}";
  return text;
}

std::vector<DiskEntry> folder_entries(const Text& folder_id, PageState* state) {
  // No cookie is passed, so the login cookie is used, with up to kMaxInfoRequests description
  // requests at once.
  const FolderPage folders = read_folder_page(folder_id, nullptr, state, kMaxInfoRequests);
  std::vector<DiskEntry> entries(folders.ids.size());
  util::JsonDoc info;
  for (size_t i = 0; i < entries.size(); ++i) {
    DiskEntry& e = entries[i];
    e.id = folders.ids[i];
    e.name = folders.names[i];
    e.folder = true;
    // Only folders with an id whose info answer parses get a description; the rest keep it empty.
    if (!e.id.empty() && info.parse(folders.infos[i])) e.description = info.get_text("info.des");
  }
  return entries;
}

std::vector<DiskEntry> file_entries(const Text& folder_id, PagesEnd* end, Text* refusal) {
  FilePages pages = file_pages_of(folder_id, nullptr, kFilePagesAhead, end, refusal);
  std::vector<DiskEntry> entries;
  entries.reserve(pages.entries);
  each_file_entry(pages, [&](Text id, Text name, const Text& size, Text time, Text des) {
    // The size text goes through parse_size_text, and the other texts are moved out of the
    // callback's by-value parameters; every file has folder false.
    entries.push_back({std::move(id), std::move(name), std::move(time), std::move(des), util::parse_size_text(size), false});
  });
  return entries;
}

}  // namespace

Text list_folders(const Text& folder_id, Text* cookie, PageState* state) {
  return list_folders_with(folder_id, cookie, state, kMaxInfoRequests);
}

Text list_files(const Text& folder_id, Text* cookie, PagesEnd* end, Text* refusal) {
  return list_files_with(folder_id, cookie, kFilePagesAhead, end, refusal);
}

FolderListing list_folder(const Text& folder_id) {
  const std::atomic<bool>* cancel = net::current_cancel_flag();
  FolderListing listing;
  net::FailureRecord files_failure;
  // std::launch::async runs the file pages on their own thread while this thread reads the folder
  // page. The task writes listing's file fields and files_failure, which are read only after get()
  // returns.
  auto files = std::async(std::launch::async, [&] {
    net::CancelScope scope(cancel);
    Text text = list_files(folder_id, nullptr, &listing.files_end, &listing.files_refusal);
    files_failure = net::last_failure_record();
    return text;
  });
  listing.folders = list_folders(folder_id, nullptr, &listing.state);
  listing.files = files.get();
  // The file task's failure is restored here only when the folder page got an answer. When the
  // host was unreachable, this thread keeps the folder page's own failure record.
  if (listing.state != PageState::kUnreachable && listing.files_end == PagesEnd::no_answer)
    net::restore_failure(files_failure);
  return listing;
}

std::vector<DiskEntry> subfolder_entries(const Text& folder_id, PageState* state) {
  // parallel 0: names and ids only, with no information requests.
  const FolderPage folders = read_folder_page(folder_id, nullptr, state, 0);
  std::vector<DiskEntry> entries(folders.ids.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].id = folders.ids[i];
    entries[i].name = folders.names[i];
    entries[i].folder = true;
  }
  return entries;
}

DiskListing list_folder_entries(const Text& folder_id) {
  const std::atomic<bool>* cancel = net::current_cancel_flag();
  DiskListing listing;
  net::FailureRecord files_failure;
  auto files = std::async(std::launch::async, [&] {
    net::CancelScope scope(cancel);
    std::vector<DiskEntry> entries = file_entries(folder_id, &listing.files_end, &listing.files_refusal);
    files_failure = net::last_failure_record();
    return entries;
  });
  // Folders come first, and the files are moved in after them.
  listing.entries = folder_entries(folder_id, &listing.state);
  std::vector<DiskEntry> file_list = files.get();
  listing.entries.reserve(listing.entries.size() + file_list.size());
  std::move(file_list.begin(), file_list.end(), std::back_inserter(listing.entries));
  if (listing.state != PageState::kUnreachable && listing.files_end == PagesEnd::no_answer)
    net::restore_failure(files_failure);
  return listing;
}

// Runs both parts on the calling thread: one info request at a time and the pages one after
// another. file_pages_of already restores a no-answer failure on this thread.
FolderListing list_folder_sequentially(const Text& folder_id) {
  FolderListing listing;
  listing.folders = list_folders_with(folder_id, nullptr, &listing.state, 1);
  listing.files = list_files_with(folder_id, nullptr, 1, &listing.files_end, &listing.files_refusal);
  return listing;
}

}  // namespace quarrow::disk
