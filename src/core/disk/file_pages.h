// The pages of a folder's file list (task=5), asked for ahead of need.
#pragma once

#include <vector>

#include "core/net/http_client.h"
#include "core/text/text.h"

namespace quarrow::disk {

// How the pages ended.
enum class PagesEnd {
  complete,        // the end-of-list answer (or a repeated page) ended them
  no_answer,       // a page got no answer: the list is cut short
  not_understood,  // a page was not a file-list answer (HTML, cut JSON): the list is cut short
  refused,         // a page was a refusal (an expired session, a folder not there): the list is cut short
};

struct FilePages {
  std::vector<Text> pages;
  size_t entries = 0;  // in all the pages
  PagesEnd end = PagesEnd::complete;
  net::FailureRecord failure;  // of the page that got no answer
  Text refusal;                // the service's words of a refusal ("info")
};

// The answers of pages 1, 2, … of the folder's file list, in order, up to
// the end-of-list answer (no entries, "zt" 1 or 2) or a page that starts like
// the page before (a host that ignores "pg"), which is not among them; at
// most 10,000 pages. A page without entries that is not the end of the list
// (any other "zt") is a refusal, and cuts the list short.
// With `ahead` above 1, once two pages have come back full (as many entries
// as page 1) the next pages are asked for that many at once, each on a thread
// of its own with a copy of the cookie, for as long as the pages stay full
// (after a page over 1 MiB, one at a time); so a one-page folder costs pages 1
// and 2 only. Pages past the end may be asked for, but only the answers up to
// the end count, and their cookies are merged into `cookie` in page order.
// With 1 the pages go one after another, each with the cookie the answers
// before it left.
FilePages file_pages(const Text& folder_id, Text& cookie, int ahead);

}  // namespace quarrow::disk
