#include "core/share/share_import.h"

#include <chrono>
#include <ctime>
#include <string>

#include "core/download/direct_link.h"
#include "core/download/ke_suffix.h"
#include "core/net/endpoints.h"
#include "core/net/http_client.h"
#include "core/net/share_site.h"
#include "core/text/codepage.h"
#include "core/text/file_types.h"
#include "core/text/json_doc.h"
#include "core/text/text_search.h"

namespace quarrow::share {
namespace {

FoundFile found(Text name, bool smart_ke, const Text& size, const Text& link, const Text& password,
                const Text& direct, LinkFailure failure = LinkFailure::none) {
  if (smart_ke) name = download::strip_ke_suffix(name);
  return {name, util::file_extension(name), size, link, password, direct, failure};
}

// The service words a refused password in its message ("密码不正确"); any other
// refusal, and a page without the markers of a share, is a dead link.
LinkFailure failure_of(bool answered, const Text& message, const Text& password) {
  if (!answered) return LinkFailure::unreachable;
  if (util::contains(message, "密码"_t)) return password.empty() ? LinkFailure::no_password : LinkFailure::wrong_password;
  return LinkFailure::dead_link;
}

void parse_single_file(const Text& link, const Text& password, bool smart_ke,
                       const std::function<void(const FoundFile&)>& report) {
  Text name, size, error;
  bool answered = true;
  const Text direct = download::resolve_direct_link(link, password, name, size, error, &answered);
  const LinkFailure failure = direct.empty() ? failure_of(answered, error, password) : LinkFailure::none;
  report(found(name, smart_ke, size, link, password, direct, failure));
}

void parse_folder(const Text& folder_link, const Text& password, bool smart_ke,
                  const std::function<void(const FoundFile&)>& report) {
  bool answered = true;
  util::JsonDoc doc;
  const bool parsed = doc.parse(list_share_folder(folder_link, password, &answered));
  const int n = doc.count("text");
  if (n == 0) {
    LinkFailure failure = failure_of(answered, doc.get_text("info"), password);
    const Text zt = doc.get_text("zt");
    // An empty folder still answers its listing, only without entries.
    if (failure == LinkFailure::dead_link && parsed && (zt == "1" || zt == "2")) failure = LinkFailure::empty_folder;
    report(found("", smart_ke, "", folder_link, password, "", failure));
    return;
  }
  const Text host = net::share_host();
  for (int i = 0; i < n; ++i) {
    if (const auto* cancel = net::current_cancel_flag(); cancel && cancel->load()) return;
    const Text entry = "text[" + Text::number(i) + "]";
    const Text name = doc.get_text(entry + "['name_all']");
    const Text size = doc.get_text(entry + ".size");
    const Text link = folder_entry_link(host, doc.get_text(entry + ".id"));
    Text ignored_name, ignored_size, error;
    bool entry_answered = true;
    const Text direct = download::resolve_direct_link(link, "", ignored_name, ignored_size, error, &entry_answered);
    const LinkFailure failure = direct.empty() ? failure_of(entry_answered, error, "") : LinkFailure::none;
    report(found(name, smart_ke, size, link, "", direct, failure));
  }
}

void parse_direct(const Text& url, bool smart_ke, const std::function<void(const FoundFile&)>& report) {
  report(found(direct_url_name(url), smart_ke, "未知"_t, "", "", url));
}

}  // namespace

Text link_failure_text(LinkFailure failure) {
  switch (failure) {
    case LinkFailure::none: return {};
    case LinkFailure::dead_link: return "链接已失效"_t;
    case LinkFailure::no_password: return "需要密码"_t;
    case LinkFailure::wrong_password: return "密码不正确"_t;
    case LinkFailure::unreachable: return "无法连接服务器"_t;
    case LinkFailure::empty_folder: return "文件夹中没有文件"_t;
  }
  return {};
}

Text folder_entry_link(const Text& share_host_url, const Text& id) {
  Text base = share_host_url;
  if (const size_t scheme = base.find("://"); scheme != Text::npos) base = base.substr(scheme + 3);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return "http://" + base + "/" + id;
}

Text list_share_folder(const Text& link, const Text& password, bool* answered) {
  bool page_answered = true, listing_answered = true;
  const Text page = net::share_get(link, page_answered);
  using util::text_between;
  const Text lx = text_between(page, "'lx':", ",");
  const Text fid = text_between(page, "'fid':", ",");
  const Text uid = text_between(page, "'uid':'", "'");
  const Text pg_name = text_between(page, "'pg':", ",");
  const Text rep = text_between(page, "'rep':'", "'");
  const Text t_name = text_between(page, "'t':", ",");
  const Text k_name = text_between(page, "'k':", ",");
  const Text up = text_between(page, "'up':", ",");
  const Text ls = text_between(page, "'ls':", ",");
  const Text pg = text_between(page, pg_name + " =", ";");
  const Text t = text_between(page, t_name + " = '", "'");
  const Text k = text_between(page, k_name + " = '", "'");
  // A page that names no endpoint (unreachable, or not a folder page) still
  // gets its listing request, sent to the share host itself; the answer then
  // holds no "text" array and the folder gives no rows.
  const Text path = text_between(page, "url : '", "'");
  net::FormBody body;
  body.field("lx", lx).field("fid", fid).field("uid", uid).field("pg", pg).field("rep", rep).field("t", t);
  body.field("k", k).field("up", up).field("ls", ls).field("pwd", password);
  const Text answer = net::share_post(net::share_host() + path, body, listing_answered);
  if (answered) *answered = page_answered && listing_answered;
  return answer;
}

namespace {

// Answers up to this size are read to their end, so that their connection
// stays open for the next request; a larger one is cut after its headers.
constexpr int64_t kSmallAnswer = 64 * 1024;

// The Content-Length of an answer's header lines; -1 when there is none.
int64_t content_length(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.size() < 15 || util::ascii_lower(Text::from_bytes(line.substr(0, 15))) != "content-length:") continue;
    const Text value = util::trim(Text::from_bytes(line.substr(15)));
    if (value.empty() || value.find_first_not_of("0123456789") != Text::npos || value.size() > 18) return -1;
    return util::text_to_int(value);
  }
  return -1;
}

// One GET of the URL (with `range`, when not empty) whose answer's headers
// give the name. Returns the status of the final answer.
long name_request(const Text& url, const char* range, Text& name) {
  net::HttpRequest request;
  request.url = util::gbk_to_utf8(url);
  if (range) request.header_lines.push_back(range);
  int64_t received = 0;
  request.on_headers = [&name](long, const std::vector<std::string>& lines) {
    std::string raw;
    for (const auto& line : lines) raw += line + "\r\n";
    // Servers send the name's bytes as UTF-8; markers are searched in the Text.
    name = util::text_between(util::utf8_to_gbk(raw), "filename=\"", "\"");
    const int64_t length = content_length(lines);
    return length < 0 || length <= kSmallAnswer;
  };
  request.body_sink = [&received](long, const char*, size_t size) {
    received += static_cast<int64_t>(size);
    return received <= kSmallAnswer;
  };
  return net::http_perform(request).status;
}

}  // namespace

Text header_file_name(const Text& url) {
  // Only a full web address is opened; anything else a pasted line may hold
  // would otherwise be guessed into a host name and looked up.
  const Text lower = util::ascii_lower(url.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return {};
  // One byte is asked for and read: a connection closed in the middle of an
  // answer cannot serve the next URL, and a batch of URLs would open one each.
  Text name;
  // Only an empty file has no first byte: asked for whole, it is no longer.
  if (name_request(url, "Range: bytes=0-0", name) == 416) name_request(url, nullptr, name);
  return name;
}

Text last_path_segment(const Text& url) {
  const std::vector<Text> pieces = util::split_text(url, "/");
  return pieces.empty() ? Text() : pieces.back();
}

Text timestamp_text_at(long long seconds, int milliseconds) {
  Text ms = Text::number(milliseconds);
  Text text = Text::number(seconds) + Text::filled(ms.size() < 3 ? 3 - ms.size() : 0, '0') + ms;
  if (text.size() < 13) text.append(13 - text.size(), '0');
  return text;
}

Text timestamp_text() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // Local wall-clock seconds since the local 1970-01-01 08:00:00.
  const long long seconds = static_cast<long long>(timegm(&local)) - 8 * 3600;
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return timestamp_text_at(seconds, ms);
}

Text direct_url_name(const Text& url) {
  Text name = header_file_name(url);
  if (name.empty()) name = util::text_between(url, "/", "?");
  if (name.empty()) name = last_path_segment(url);
  if (name.empty()) name = "未知文件"_t + timestamp_text();
  if (util::contains(name, "/")) {
    name = util::text_after_last(name, "/");
    if (name.empty()) name = "未知文件"_t + timestamp_text();
  }
  return name;
}

void parse_share_text(const Text& pasted, bool smart_ke, const std::function<void(const FoundFile&)>& report) {
  for (const ScannedLink& link : scan_share_text(pasted, net::share_host())) {
    if (const auto* cancel = net::current_cancel_flag(); cancel && cancel->load()) return;
    switch (link.kind) {
      case LineKind::single_file: parse_single_file(link.link, link.password, smart_ke, report); break;
      case LineKind::folder: parse_folder(link.link, link.password, smart_ke, report); break;
      case LineKind::direct: parse_direct(link.link, smart_ke, report); break;
    }
  }
}

std::vector<FoundFile> parse_share_text(const Text& pasted, bool smart_ke) {
  std::vector<FoundFile> files;
  parse_share_text(pasted, smart_ke, [&files](const FoundFile& f) { files.push_back(f); });
  return files;
}

}  // namespace quarrow::share
