/*
 * Sends an InetRequest through http_perform and turns the answer back into the shapes its callers
 * expect. The options' header text is completed, split into lines and sent with the request, and
 * the URL and texts are converted between GBK and UTF-8 on the way. The answer becomes a raw,
 * status-first header text capped at kRawHeaderLimit, plus the Set-Cookie values and the body
 * bytes. redirect_target makes one unfollowed GET and reads its first Location line.
 */
#include "core/net/inet_request.h"

#include <strings.h>

#include <string_view>

#include "core/net/cookies.h"
#include "core/net/http_client.h"
#include "core/net/url_parts.h"
#include "core/net/web_request.h"
#include "core/text/codepage.h"
#include "core/text/text_search.h"

namespace quarrow::net {
namespace {

// A raw header text longer than this, or a failed exchange, is reported as this many spaces
// instead.
constexpr size_t kRawHeaderLimit = 5000;
constexpr char kDefaultAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// A header line as the transport sends it (UTF-8).
bool is_user_agent_line(const std::string& line) {
  // Also matches "User-Agent;", the form that sends an empty value, because no colon is required
  // after the name.
  return util::find_marker(Text::from_utf8(line), "User-Agent", 0, true) == 0;
}

}  // namespace

Text inet_agent_name(const Text& headers) {
  if (!util::contains(headers, "User-Agent:", true)) return kDefaultAgent;
  Text agent = util::trim(util::text_between(headers + "\r\n", "User-Agent:", "\r\n"));
  if (agent.empty()) {
    size_t colon = util::find_marker(headers, ":");
    agent = util::trim(colon == util::npos ? Text() : headers.substr(colon + 1));
  }
  return agent;
}

Text complete_inet_headers(const Text& headers, const Text& url, int method, const Text& cookie) {
  Text h = headers;
  if (h.empty()) h = "Accept: */*";
  else if (!util::contains(h, "Accept:")) h += "\r\nAccept: */*";
  if (!util::contains(h, "Referer:")) h += "\r\nReferer: " + url;
  if (!util::contains(h, "Accept-Language:")) h += "\r\nAccept-Language: zh-cn";
  if (method == 1 && !util::contains(h, "Content-Type:")) h += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (!cookie.empty()) h += util::contains(cookie, "Cookie:") ? "\r\n" + cookie : "\r\nCookie: " + cookie;
  return h;
}

std::string inet_request(const Text& given_url, const InetRequestOptions& o) {
  const Text url = util::trim(given_url);  // blanks around a pasted link are no part of it
  int method = o.method.value_or(0);
  // A method outside 0 to 7 is treated as 0, and method 0 sends no body (see below).
  if (method < 0 || method > 7) method = 0;
  bool secure = util::ascii_lower(url.substr(0, 8)) == "https://";
  Text headers_in = o.headers ? *o.headers : Text();
  Text agent = inet_agent_name(headers_in);

  HttpRequest request;
  request.method = method_name(method);
  request.url = util::gbk_to_utf8(Text::from_bytes(secure ? "https://" : "http://") + url_host(url, true) + url_path(url));
  request.follow_redirects = !o.no_redirect.value_or(false);
  request.proxy = util::gbk_to_utf8(o.proxy.value_or(""));
  // The caller's cookie text is sent as a header instead, so the session's own engine would double
  // it.
  request.cookie_engine = o.cookie == nullptr;  // the session's own cookie handling only without a cookie
  request.cancel = o.cancel;
  request.pace = o.pace;

  Text completed = complete_inet_headers(headers_in, url, method, o.cookie ? *o.cookie : Text());
  // The caller's header text is replaced by the completed one before the exchange starts.
  if (o.headers) *o.headers = completed;
  // One User-Agent goes out: the header text's own line, or the agent name.
  bool agent_line = false;
  for (auto& line : header_lines_of(completed)) {
    agent_line = agent_line || is_user_agent_line(line);
    request.header_lines.push_back(std::move(line));
  }
  if (!agent_line) request.user_agent = util::gbk_to_utf8(agent);

  // A reader takes precedence over text. Non-empty body_bytes wins over `body`, and an empty
  // body_bytes is filled with the converted `body`.
  if (method != 0) {
    if (o.body_reader) {
      request.body_reader = o.body_reader;
      request.body_size = o.body_size;
    } else {
      std::string bytes = o.body_bytes ? *o.body_bytes : std::string();
      if (bytes.empty()) bytes = util::gbk_to_utf8(o.body.value_or(""));
      if (o.body_bytes) *o.body_bytes = bytes;
      request.body = std::move(bytes);
    }
  }

  HttpResponse response = http_perform(request);
  if (response.malformed_url) return {};  // nothing opened: the outputs stay as they were

  Text raw;
  if (response.completed) {
    // The status line, then each header line, each with its CR LF restored, and a blank line at
    // the end.
    raw = util::utf8_to_gbk_whole(response.status_line) + "\r\n";
    for (const auto& line : response.header_lines) raw += util::utf8_to_gbk_whole(line) + "\r\n";
    raw += "\r\n";
  }
  if (!response.completed || raw.size() > kRawHeaderLimit) raw = Text::filled(kRawHeaderLimit, ' ');
  if (o.response_headers) *o.response_headers = raw;

  Text collected = collect_set_cookies(raw);
  // Merging is on unless auto_merge is explicitly false, and needs a cookie text to merge into.
  if (o.cookie && o.auto_merge.value_or(true)) merge_cookies(*o.cookie, collected);
  if (o.cookies_out) *o.cookies_out = collected;
  // Whatever body arrived is returned, even when the exchange did not complete.
  return std::move(response.body);
}

// Sends fixed browser-like headers, does not follow redirects and allows 5 s to connect.
// `answered` is set before the completion check, so a server that answered without completing
// still counts as answered.
Text redirect_target(const Text& url, bool* answered) {
  HttpRequest request;
  request.url = util::gbk_to_utf8(util::trim(url));
  request.follow_redirects = false;
  request.timeout_ms = 5000;
  request.header_lines = {
      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)",
      "Accept-Language: zh-cn",
      "Connection: Keep-Alive",
      "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
      "application/x-silverlight, */*",
  };
  HttpResponse response = http_perform(request);
  if (answered) *answered = response.answered;
  if (!response.completed) return {};
  for (const auto& line : response.header_lines) {
    // The name is matched case-insensitively; lines shorter than "Location:" are skipped.
    if (line.size() < 9 || strncasecmp(line.c_str(), "Location:", 9) != 0) continue;
    // The value is UTF-8: only ASCII blanks are trimmed, byte by byte (the
    // last bytes of a character such as 衡 may look like a wide blank).
    std::string_view target(line);
    target.remove_prefix(9);
    const size_t first = target.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    target = target.substr(first, target.find_last_not_of(" \t") - first + 1);
    return util::utf8_to_gbk_whole(resolve_url(request.url, target));
  }
  return {};
}

}  // namespace quarrow::net
