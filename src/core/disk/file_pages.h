// The pages of a folder's file list (task=5), asked for ahead of need.
#pragma once

#include <vector>

#include "core/net/http_client.h"
#include "core/text/text.h"

namespace quarrow::disk {

// How the pages ended.
enum class PagesEnd {
  complete,        // a page without entries (or a repeated page) ended them
  no_answer,       // a page got no answer: the list is cut short
  not_understood,  // a page was not a file-list answer (HTML, cut JSON): the list is cut short
};

struct FilePages {
  std::vector<Text> pages;
  size_t entries = 0;  // in all the pages
  PagesEnd end = PagesEnd::complete;
  net::FailureRecord failure;  // of the page that got no answer
};

// The answers of pages 1, 2, … of the folder's file list, in order, up to
// the first page without entries or one that starts like the page before (a
// host that ignores "pg"), which is not among them; at most 10,000 pages.
// With `ahead` above 1, once page 1 has entries the next pages are asked for
// that many at once, each on a thread of its own with a copy of the cookie
// (after a page over 1 MiB, one at a time); pages past the end may be asked
// for, but only the answers up to the end count, and their cookies are merged
// into `cookie` in page order. With 1 the pages go one after another, each
// with the cookie the answers before it left.
FilePages file_pages(const Text& folder_id, Text& cookie, int ahead);

}  // namespace quarrow::disk
