// The pages of a folder's file list (task=5), asked for ahead of need.
#pragma once

#include <vector>

#include "core/text/text.h"

namespace quarrow::disk {

// The answers of pages 1, 2, … of the folder's file list, in order, up to
// the first page without entries or one that starts like the page before (a
// host that ignores "pg"), which is not among them; at most 10,000 pages.
// With `ahead` above 1 that many pages are asked for at once, each on a
// thread of its own with a copy of the cookie; pages past the end may be
// asked for, but only the answers up to the end count, and their cookies are
// merged into `cookie` in page order. With 1 the pages go one after another,
// each with the cookie the answers before it left.
std::vector<Text> file_pages(const Text& folder_id, Text& cookie, int ahead);

}  // namespace quarrow::disk
