#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/download/http_answer.h"

namespace download = quarrow::download;

// Header lines from the input (one per line): what a download reads off them
// is always consistent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos <= input.size();) {
    size_t nl = input.find('\n', pos);
    lines.push_back(input.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  for (const std::string& line : lines) {
    if (auto range = download::parse_content_range(line)) {
      if (range->first >= 0 && (range->last < range->first || (range->size >= 0 && range->last >= range->size)))
        std::abort();
    }
    const int64_t count = download::parse_count(line);
    if (count < -1) std::abort();
  }
  if (auto v = download::header_value(lines, "Content-Range")) download::parse_content_range(*v);
  download::header_value(lines, "Content-Length");
  const download::FileIdentity id = download::validators_of(lines);
  id.strong_etag();
  return 0;
}
