// What the transport's failures are called in the program's own words: the
// windows show these where no fixed text is given, the terminal program has
// words of its own for its exit statuses.
#pragma once

#include <string>

#include "core/net/http_client.h"
#include "core/text/text.h"

namespace quarrow::net {

// `detail`: the transport's description (UTF-8); `host`: the host asked.
Text failure_text(Failure failure, const std::string& detail = {}, const Text& host = {});
Text not_understood_text();
// The words for the last exchange made on this thread that gave nothing the
// caller could use: the transport's failure, or, when an answer did come, that
// it was not understood. `url`: what was asked, for the host's name.
Text last_failure_text(const Text& url = {});

// The host part of a URL ("127.0.0.1" of "https://127.0.0.1:8443/x").
Text host_of(const Text& url);

}  // namespace quarrow::net
