// Faults that apply to every answer of a host: an answer in place of the
// real one (html_answer, redirect_loop) and spoiled header blocks and pace
// (big_headers, the cookie faults, trickle).
#pragma once

#include <optional>

#include "app.h"

namespace qs {

// Upper bound of cookie_flood's value, to keep a typo from eating the memory.
inline constexpr uint64_t kMaxFloodCookies = 100000;

std::optional<HttpResponse> answer_instead(App& app, Host host, const HttpRequest& req);
void spoil_answer(App& app, Host host, const HttpRequest& req, HttpResponse& resp);

}  // namespace qs
