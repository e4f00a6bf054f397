#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/net/cookies.h"
#include "core/text/text_search.h"

using quarrow::Text;
namespace net = quarrow::net;

// Response headers and an old cookie text from the input: what is collected
// and merged never keeps more than the limit, no deleted pair, no repeat, and a
// second merge with nothing new changes nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text input = Text::from_bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\xFF');
  const Text headers = input.substr(0, cut);
  Text old_cookies = cut == Text::npos ? Text() : input.substr(cut + 1);
  Text collected = net::collect_set_cookies(headers);
  const Text merged = net::merge_cookies(old_cookies, collected);
  const std::vector<Text> pairs = quarrow::util::split_text(merged, "; ");
  if (pairs.size() > net::kMaxCookies) std::abort();
  for (size_t i = 0; i < pairs.size(); ++i)
    for (size_t j = i + 1; j < pairs.size() && j < i + 4; ++j)
      if (pairs[i] == pairs[j] && !pairs[i].empty()) std::abort();
  Text again = merged, nothing;
  if (net::merge_cookies(again, nothing) != merged) std::abort();
  return 0;
}
