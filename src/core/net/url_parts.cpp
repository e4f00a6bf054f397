/*
 * Splits URLs into their host, port and path, and resolves references against a base URL. The
 * splitting works on Text by markers. resolve_url follows RFC 3986 on byte strings, and
 * remove_dot_segments performs its final step.
 */
#include "core/net/url_parts.h"

#include <algorithm>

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

namespace {

// True when the text before the first colon is a letter followed by letters, digits, "+", "-" or
// ".", so "mailto:x" counts and ":x" or "1a:x" do not.
bool has_scheme(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

// RFC 3986 section 5.2.4: "." and ".." segments taken out of a path.
std::string remove_dot_segments(std::string_view in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) in.remove_prefix(3);
    else if (in.starts_with("./")) in.remove_prefix(2);
    else if (in.starts_with("/./")) in.remove_prefix(2);
    else if (in == "/.") in = "/";
    else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // A ".." removes the last segment already written, together with its "/": "/a/b/../c"
      // becomes "/a/c".
      const size_t last = out.rfind('/');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // A plain segment is copied with its leading "/", up to the next "/".
      const size_t next = in.find('/', 1);
      out.append(in.substr(0, next));
      in = next == std::string_view::npos ? std::string_view() : in.substr(next);
    }
  }
  return out;
}

}  // namespace

std::string resolve_url(std::string_view base, std::string_view ref) {
  if (has_scheme(ref)) return std::string(ref);
  const size_t scheme_end = base.find("://");
  if (scheme_end == std::string_view::npos) return std::string(ref);
  const std::string_view scheme = base.substr(0, scheme_end + 1);  // "https:"
  // The authority ends at the first "/", "?" or "#" behind "://", or at the end of the base.
  const size_t authority_end = std::min(base.find_first_of("/?#", scheme_end + 3), base.size());
  const std::string_view origin = base.substr(0, authority_end);  // "https://host:port"
  const std::string_view rest = base.substr(authority_end);
  const std::string_view path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  const std::string_view without_fragment = base.substr(0, std::min(base.find('#'), base.size()));

  if (ref.starts_with("//")) return std::string(scheme) + std::string(ref);
  if (ref.empty()) return std::string(without_fragment);
  if (ref.front() == '#') return std::string(without_fragment) + std::string(ref);
  // A query-only reference keeps the base's path but replaces its query and fragment.
  if (ref.front() == '?') return std::string(origin) + std::string(path) + std::string(ref);

  const size_t ref_path_end = std::min(ref.find_first_of("?#"), ref.size());
  const std::string_view ref_path = ref.substr(0, ref_path_end), ref_tail = ref.substr(ref_path_end);
  std::string merged;
  if (ref_path.front() == '/') {
    merged = ref_path;
  } else {
    // RFC 3986 section 5.2.3: the base path up to its last "/", then the reference.
    const size_t slash = path.rfind('/');
    merged = (slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash + 1))) +
             std::string(ref_path);
  }
  return std::string(origin) + remove_dot_segments(merged) + std::string(ref_tail);
}

}  // namespace quarrow::net
