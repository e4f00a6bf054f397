// Share texts pasted by the user, turned into candidate files: single-file share
// links (with an optional password), folder share links, and bare direct URLs.
// NewTaskWindow and quarrow-cli import parse the same way through this; the
// links are read out of the text by share_text_scan.h.
#pragma once

#include <functional>
#include <vector>

#include "core/share/share_text_scan.h"
#include "core/text/text.h"

namespace quarrow::share {

// Why a pasted link gave no file to download.
enum class LinkFailure { none, dead_link, no_password, wrong_password, unreachable, empty_folder };

// The reason in words: "链接已失效", "需要密码", "密码不正确", "无法连接服务器",
// "文件夹中没有文件"; "" for none.
Text link_failure_text(LinkFailure failure);

// One candidate file, as a row of NewTaskWindow's list. A link that gave no
// file is one too, with its failure: its direct URL is "", its name and size
// whatever was found ("" when nothing).
struct FoundFile {
  Text name;
  Text type;      // file_extension of name
  Text size;      // the page's or listing's size text; "未知" for a direct URL
  Text link;      // share page URL; "" for a direct URL
  Text password;  // "" for folder entries and direct URLs
  Text direct;    // direct URL found while parsing, or the pasted URL itself
  LinkFailure failure = LinkFailure::none;

  bool ok() const { return failure == LinkFailure::none; }
};

// A folder entry's share page: the share host over plain HTTP + "/" + id.
Text folder_entry_link(const Text& share_host_url, const Text& id);

// The folder share page's first listing page, as a Text: the page is fetched,
// then its listing endpoint (the share host + the path the page names) is
// asked with the page's values and the password. `answered` (when given) is
// false when either request got no answer at all.
Text list_share_folder(const Text& link, const Text& password, bool* answered = nullptr);

// The name in the "filename=\"…\"" part of the answer headers of a GET of the
// URL's first byte (Range: bytes=0-0; an empty file's whole answer), read to
// its end so that its connection serves the next URL; an answer that brings
// more than 64 KiB all the same is cut after its headers. "" when there is no
// name, nothing answered, or the URL is not an http or https address.
Text header_file_name(const Text& url);

// The last piece of the URL split at "/": an empty piece after the last "/"
// does not count, so "…/dir/" gives "dir"; "" when there is none.
Text last_path_segment(const Text& url);

// The current time in milliseconds as text, at least 13 digits, counted from
// the local time 1970-01-01 08:00:00.
Text timestamp_text();
// The same form for given whole seconds and milliseconds (0 to 999).
Text timestamp_text_at(long long seconds, int milliseconds);

// The name of a direct URL's file: the header's, else the URL's last path
// piece before "?", else the last path segment, else "未知文件" + timestamp.
Text direct_url_name(const Text& url);

// Parses every link of the pasted text (scan_share_text) in order and reports
// each found file as it is found, failed links included. Blocking: it makes
// the requests of every link, one after another.
void parse_share_text(const Text& pasted, bool smart_ke, const std::function<void(const FoundFile&)>& found);
std::vector<FoundFile> parse_share_text(const Text& pasted, bool smart_ke);

}  // namespace quarrow::share
