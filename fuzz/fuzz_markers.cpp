#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/text/text_codec.h"
#include "core/text/text_search.h"

using quarrow::Text;
namespace util = quarrow::util;

// The input is a text and two markers, split at the first two 0xFF bytes; every
// marker function cuts with them, and what it gives back lies inside the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text input = Text::from_bytes(reinterpret_cast<const char*>(data), size);
  const size_t a = input.find('\xFF');
  const size_t b = a == Text::npos ? Text::npos : input.find('\xFF', a + 1);
  const Text text = input.substr(0, a);
  const Text left = a == Text::npos ? Text("<") : input.substr(a + 1, b == Text::npos ? Text::npos : b - a - 1);
  const Text right = b == Text::npos ? Text(">") : input.substr(b + 1);

  const Text between = util::text_between(text, left, right);
  if (between.size() > text.size()) std::abort();
  util::text_before(text, left);
  util::text_after_last(text, right, static_cast<int>(size % 7) - 1);
  std::vector<Text> pieces;
  util::all_between(text, left, right, pieces);
  for (const Text& p : pieces)
    if (p.size() > text.size()) std::abort();
  const size_t at = util::find_marker(text, left, size % 5, size % 2 == 0);
  if (at != util::npos && at > text.size()) std::abort();
  util::split_text(text, left);
  const Text replaced = util::replace_all(text, left, right);
  if (left.empty() && replaced != text) std::abort();
  util::trim(text);
  util::remove_spaces(text);
  util::ascii_lower(text);
  util::text_to_int(text);
  util::html_unescape(text);
  return 0;
}
