#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/net/failure_text.h"
#include "core/net/url_parts.h"

using quarrow::Text;
namespace net = quarrow::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Text url = Text::from_bytes(reinterpret_cast<const char*>(data), size);
  const Text host = net::url_host(url, size % 2 == 0);
  if (host.size() > url.size()) std::abort();
  const int port = net::url_port(url);
  if (port < 0) std::abort();
  net::url_path(url);
  if (net::host_of(url).size() > url.size()) std::abort();
  // A redirect's target resolved against the URL it came from: the input is
  // the base, a line break, and the target.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t cut = bytes.find('\n');
  if (cut != std::string_view::npos) {
    const std::string_view base = bytes.substr(0, cut), target = bytes.substr(cut + 1);
    if (net::resolve_url(base, target).size() > base.size() + target.size() + 1) std::abort();
  }
  return 0;
}
