/*
 * Maps transport failures to the program's Chinese sentences. The transport's detail is added in
 * full-width parentheses only for certificate and broken-connection failures, and host_of takes
 * the host from a URL for the certificate message.
 */
#include "core/net/failure_text.h"

namespace quarrow::net {

Text failure_text(Failure failure, const std::string& detail, const Text& host) {
  const Text why = detail.empty() ? Text() : "（"_t + Text::from_utf8(detail) + "）"_t;
  switch (failure) {
    // none shares the unreachable text, so a caller that asks without a failure still gets a
    // sentence.
    case Failure::none:
    case Failure::unreachable: return "无法连接服务器，请检查网络后重试。"_t;
    case Failure::timed_out: return "连接服务器超时，请检查网络后重试。"_t;
    case Failure::certificate: return "服务器 "_t + host + " 的证书被拒绝，连接已中止"_t + why;
    case Failure::too_large: return "服务器的回答过大，已拒收。"_t;
    case Failure::too_many_redirects: return "服务器的跳转过多，已停止。"_t;
    case Failure::cancelled: return "已取消。"_t;
    case Failure::broken: return "与服务器的连接中断，请重试。"_t + why;
  }
  return "无法连接服务器，请检查网络后重试。"_t;
}

Text not_understood_text() { return "无法识别服务器的回答。"_t; }

Text last_failure_text(const Text& url) {
  const Failure failure = last_failure();
  // No transport failure but still nothing usable means an answer came that could not be
  // understood.
  if (failure == Failure::none) return not_understood_text();
  return failure_text(failure, last_failure_detail(), host_of(url));
}

Text host_of(const Text& url) {
  size_t start = url.find("://");
  start = start == Text::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  Text authority = url.substr(start, end == Text::npos ? Text::npos : end - start);
  // Credentials up to the last @ are dropped and then a port: user:pw@host:80 leaves host:80 and
  // then host. A bracketed IPv6 literal keeps its brackets and inner colons.
  if (size_t at = authority.rfind('@'); at != Text::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

}  // namespace quarrow::net
