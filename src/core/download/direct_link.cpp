#include "core/download/direct_link.h"

#include "core/net/endpoints.h"
#include "core/net/http_client.h"
#include "core/net/inet_request.h"
#include "core/net/share_site.h"
#include "core/text/codepage.h"
#include "core/text/json_doc.h"
#include "core/text/text_codec.h"
#include "core/text/text_search.h"

namespace quarrow::download {
namespace {

Text second_level_error() { return "获取失败：获取二级跳转链接为空！"_t; }

}  // namespace

Text resolve_direct_link(const Text& link, const Text& password, Text& name, Text& size, Text& error,
                         bool* answered_out) {
  bool answered = true;
  auto report = [&](Text result) {
    if (answered_out) *answered_out = answered;
    return result;
  };

  Text headers = net::kDiskHostHeader, raw_headers;
  net::InetRequestOptions first;
  first.headers = &headers;
  first.response_headers = &raw_headers;
  std::string page_bytes = net::inet_request(link, first);
  // Headers too long for the raw text come back as spaces, but then a body came
  // too. An answer cut short by a broken or stalled connection is no answer.
  answered = (raw_headers.rfind("HTTP/", 0) == 0 || !page_bytes.empty()) && net::last_failure() == net::Failure::none;
  const Text page = util::utf8_to_gbk(page_bytes);

  const Text frame = util::text_between(page, "src=\"/fn", "\"");
  net::FormBody form;
  Text path;
  if (!frame.empty()) {
    // The title is HTML text: "a&amp;b.txt" names the file a&b.txt.
    name = util::html_unescape(util::replace_all(util::text_between(page, "<title>", "</title>"), " - Quarrow", ""));
    size = util::text_between(page, "文件大小：</span>"_t, "<br>");
    bool frame_answered = true;
    const Text frame_page = net::share_get(net::share_host() + "/fn" + frame, frame_answered);
    answered = answered && frame_answered;
    path = util::text_between(frame_page, "url : '", "'");
    if (path.empty()) {
      error = second_level_error();
      return report({});
    }
    form.field("action", util::text_between(frame_page, "'action':'", "'"))
        .field("sign", util::text_between(frame_page, "'sign':'", "'"))
        .field("p", password);
  } else {
    size = util::text_between(page, "大小："_t, "<");
    // The page's data text ends with "&p=" and waits for the password.
    form = net::FormBody(util::text_between(page, "data : '", "'"));
    form.append_value(password);
    path = util::text_between(page, "url : '", "'");
    if (path.empty()) {
      error = second_level_error();
      return report({});
    }
  }

  bool endpoint_answered = true;
  // The answer is UTF-8 like every other, so a name in "inf" arrives whole.
  const Text answer = net::share_post(net::share_host() + path, form, endpoint_answered);
  answered = answered && endpoint_answered;
  util::JsonDoc doc;
  doc.parse(answer);
  const Text zt = doc.get_text("zt");
  const Text inf = doc.get_text("inf");
  if (name.empty()) name = inf;
  if (zt != "1") {
    error = "获取失败：获取三级跳转链接为空！\r\n"_t + inf;
    return report({});
  }
  const Text target = doc.get_text("dom") + "/file/" + doc.get_text("url");
  bool last_answered = true;
  Text direct = net::redirect_target(target, &last_answered);
  answered = answered && last_answered && net::last_failure() == net::Failure::none;
  return report(direct);
}

}  // namespace quarrow::download
