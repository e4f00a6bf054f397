#include "core/net/url_parts.h"

#include "core/text/text_search.h"

namespace quarrow::net {

Text url_host(const Text& url, bool keep_port) {
  Text lower = util::ascii_lower(url);
  if (lower.empty() || lower.back() != '/') lower += "/";
  Text scheme = "https://";
  if (lower.rfind("https://", 0) != 0) {
    if (!util::contains(lower, "http://")) lower = "http://" + lower;
    scheme = "http://";
  }
  Text host = util::text_between(lower, scheme, "/");
  if (!keep_port) {
    size_t colon = util::find_marker(host, ":");
    if (colon != util::npos) host.resize(colon);
  }
  return host;
}

int url_port(const Text& url) {
  Text host = url_host(url, true);
  size_t colon = host.rfind(':');
  const int scheme_port = util::ascii_lower(url).rfind("https", 0) == 0 ? 443 : 80;
  if (util::find_marker(host, ":") == util::npos) return scheme_port;
  // A port that is no port ("-3", "99999") is not taken: the scheme's own is.
  const long long port = util::text_to_int(host.substr(colon + 1));
  return port >= 1 && port <= 65535 ? static_cast<int>(port) : scheme_port;
}

Text url_path(const Text& url) {
  // From the first "/" behind the host (a host's name may also stand in the scheme: "https://h/").
  const size_t scheme = util::find_marker(url, "://");
  const size_t slash = util::find_marker(url, "/", scheme == util::npos ? 0 : scheme + 3);
  return slash == util::npos ? Text("/") : url.substr(slash);
}

}  // namespace quarrow::net
