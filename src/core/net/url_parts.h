#pragma once

#include <string>
#include <string_view>

#include "core/text/text.h"

namespace quarrow::net {

// The host in lower case, with its ":port" part only when keep_port is set.
Text url_host(const Text& url, bool keep_port = false);
// The port: the URL's own, else 443 for https and 80 otherwise.
int url_port(const Text& url);
// Path and query, starting with "/".
Text url_path(const Text& url);

// A reference (a redirect's target) resolved against the absolute URL it came
// from, as RFC 3986 section 5.2 says: an absolute one stays as it is, "//host…",
// "/path", "?query", "name" and "../name" take what they lack from the base.
// Bytes other than the URL's own punctuation pass through untouched (UTF-8).
std::string resolve_url(std::string_view base, std::string_view reference);

}  // namespace quarrow::net
