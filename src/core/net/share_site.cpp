/*
 * Both requests go through share_request, which sends the disk-host header and no cookie. A given
 * form is posted as method 1, and the UTF-8 body is converted back to a Text. The caller sees a
 * status of 0 as an answer that never came.
 */
#include "core/net/share_site.h"

#include <optional>

#include "core/net/endpoints.h"
#include "core/net/web_request.h"
#include "core/text/codepage.h"

namespace quarrow::net {
namespace {

Text share_request(const Text& url, const std::optional<Text>& form, bool& answered) {
  Text headers = kDiskHostHeader;
  int status = 0;
  WebRequestOptions o;
  if (form) {
    o.method = 1;
    o.body = *form;
  }
  o.headers = &headers;
  o.status = &status;
  const std::string body = web_request(url, o);
  // A status left at 0 means that no status line arrived at all.
  answered = status != 0;
  return util::utf8_to_gbk(body);
}

}  // namespace

Text share_get(const Text& url, bool& answered) { return share_request(url, std::nullopt, answered); }

Text share_post(const Text& url, const FormBody& form, bool& answered) {
  return share_request(url, form.text(), answered);
}

}  // namespace quarrow::net
