/*
 * Applies fault rules to a host's answers. answer_instead may replace the answer before any
 * handler runs, and spoil_answer changes the headers and pace of an answer that has been built.
 * Each fault is looked up with app.faults.take for the host and request path, and its optional
 * result carries the rule's value.
 */
#include "answer_faults.h"

#include <algorithm>

#include "form.h"

namespace qs {

namespace {

// The two rewrite faults exclude each other: cookie_lowercase is tried first and cookie_nospace
// only when it did not fire. Neither is taken unless the answer has a Set-Cookie line, so these
// rules are not spent on answers without cookies.
void apply_cookie_faults(App& app, Host host, const std::string& path, HttpResponse& resp) {
  bool has_cookie = false;
  for (const auto& line : resp.header_lines)
    if (line.rfind("Set-Cookie: ", 0) == 0) has_cookie = true;
  if (has_cookie && app.faults.take("cookie_lowercase", host, path)) {
    for (auto& line : resp.header_lines)
      if (line.rfind("Set-Cookie: ", 0) == 0) line.replace(0, 10, "set-cookie");
  } else if (has_cookie && app.faults.take("cookie_nospace", host, path)) {
    for (auto& line : resp.header_lines)
      if (line.rfind("Set-Cookie: ", 0) == 0) line.erase(11, 1);
  }
  // An empty rule value means the session cookie is the one deleted.
  if (auto name = app.faults.take("cookie_deleted", host, path))
    resp.add_header("Set-Cookie", (name->empty() ? std::string(kSessionCookie) : *name) +
                                      "=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/");
  if (auto count = app.faults.take("cookie_flood", host, path)) {
    int64_t n = 0;
    parse_int(*count, n);
    // A non-numeric value leaves n at 0, so no cookies are added; "5" adds f1=v1 through f5=v5.
    n = std::clamp<int64_t>(n, 0, kMaxFloodCookies);
    for (int64_t i = 1; i <= n; ++i) {
      const std::string k = std::to_string(i);
      resp.add_header("Set-Cookie", "f" + k + "=v" + k + "; path=/");
    }
  }
}

}  // namespace

std::optional<HttpResponse> answer_instead(App& app, Host host, const HttpRequest& req) {
  if (auto value = app.faults.take("html_answer", host, req.path)) {
    int64_t status = 200;
    // A value that is non-numeric or outside 200 to 599 falls back to 200.
    if (!parse_int(*value, status) || status < 200 || status > 599) status = 200;
    return HttpResponse::html(static_cast<int>(status),
                              "<html><body><h1>Notice</h1><p>This page stands in for the answer.</p></body></html>");
  }
  if (app.faults.take("redirect_loop", host, req.path)) {
    const std::string& base = host == Host::disk ? app.disk_base : app.share_base;
    // A target that starts with "/" gets the host's base prepended, so the redirect points back at
    // the same URL.
    return HttpResponse::redirect(req.target.rfind("/", 0) == 0 ? base + req.target : req.target);
  }
  return std::nullopt;
}

void spoil_answer(App& app, Host host, const HttpRequest& req, HttpResponse& resp) {
  if (app.faults.take("big_headers", host, req.path)) resp.add_header("X-Padding", std::string(6000, 'x'));
  apply_cookie_faults(app, host, req.path, resp);
  if (auto rate = app.faults.take("trickle", host, req.path)) {
    int64_t n = 0;
    // Only a positive integer sets the trickle; any other value leaves the answer's pace
    // unchanged.
    if (parse_int(*rate, n) && n > 0) resp.trickle = static_cast<uint64_t>(n);
  }
}

}  // namespace qs
