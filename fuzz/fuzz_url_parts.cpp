#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
  return 0;
}
