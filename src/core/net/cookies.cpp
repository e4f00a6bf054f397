#include "core/net/cookies.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/text/text_search.h"

namespace quarrow::net {
namespace {

using util::find_marker;
using util::npos;

// Splits at every separator; an empty piece between two separators counts,
// a trailing separator adds none.
std::vector<Text> split_items(const Text& text, const Text& separator) { return util::split_text(text, separator); }

Text name_of(const Text& pair) {
  size_t eq = find_marker(pair, "=");
  return util::trim(eq == npos ? pair : pair.substr(0, eq));
}

bool ends_with_deleted(const Text& item) {
  static const Text marker = "=deleted";
  return item.size() >= marker.size() && item.compare(item.size() - marker.size(), marker.size(), marker) == 0;
}

}  // namespace

Text collect_set_cookies(const Text& response_headers) {
  Text result;
  for (const Text& line : util::split_text(response_headers, "\r\n")) {
    // Field names are case-insensitive (proxies lower-case them), and the
    // blank after the colon is optional.
    const size_t colon = find_marker(line, ":");
    if (colon == npos || !util::equal_ignore_case(util::trim(line.substr(0, colon)), "Set-Cookie")) continue;
    const Text value = line.substr(colon + 1);
    const size_t semicolon = find_marker(value, ";");
    result += util::trim(semicolon == npos ? value : value.substr(0, semicolon)) + "; ";
  }
  if (result.size() >= 2) result.resize(result.size() - 2);
  return result;
}

Text merge_cookies(Text& old_cookies, Text& new_cookies) {
  std::vector<Text> merged = split_items(util::remove_spaces(new_cookies), ";");
  std::unordered_set<Text> named;
  for (const Text& item : merged) named.insert(name_of(item));
  for (Text& item : split_items(util::remove_spaces(old_cookies), ";"))
    if (named.insert(name_of(item)).second) merged.push_back(std::move(item));

  Text joined;
  for (const Text& item : merged)
    if (!ends_with_deleted(item)) joined += item + "; ";
  if (joined.size() >= 2) joined.resize(joined.size() - 2);

  // Repeats go; a host that sets thousands keeps only the newest kMaxCookies,
  // so every later request stays small and quick.
  std::unordered_set<Text> seen;
  Text result;
  size_t kept = 0;
  for (const Text& item : util::split_text(joined, "; ")) {
    if (kept == kMaxCookies) break;
    if (!seen.insert(item).second) continue;
    result += (kept++ ? Text("; ") : Text()) + item;
  }
  old_cookies = result;
  new_cookies = result;
  return result;
}

}  // namespace quarrow::net
