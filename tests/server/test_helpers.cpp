/*
 * Test helpers that do what the client does with the emulator's pages: hex SHA-256, cutting text
 * between markers, building the multipart upload body and the log-in form. resolve_share_link
 * reads a share page, takes an AJAX path and form body either from a frame page or from the page
 * itself, and posts them. When the JSON answer's zt is "1", it requests dom + "/file/" + url and
 * keeps that answer's Location header as the direct URL.
 */
#include "test_helpers.h"

#include <openssl/evp.h>

#include <cstdio>

#include "http_client.h"
#include "json_value.h"

namespace quarrow::test {

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A one-shot digest. For SHA-256 it sets `len` to 32.
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  std::string out;
  char buf[3];
  for (unsigned int i = 0; i < len; ++i) {
    // Each byte becomes two lowercase hex digits, and `buf` holds them plus the NUL. 32 bytes give
    // 64 characters.
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    out += buf;
  }
  return out;
}

std::vector<std::string> all_between(std::string_view text, std::string_view left, std::string_view right) {
  std::vector<std::string> out;
  size_t c = 0;
  for (;;) {
    size_t l = text.find(left, c);
    if (l == std::string_view::npos) break;
    // The next search restarts just after the left marker, not after the right one. So "<a<b>"
    // with "<" and ">" gives "a<b", then "b".
    c = l + left.size();
    size_t r = text.find(right, c);
    // A left marker with no right marker after it ends the search, and that last piece is dropped.
    if (r == std::string_view::npos) break;
    out.emplace_back(text.substr(c, r - c));
  }
  return out;
}

std::string text_after_last(std::string_view text, std::string_view marker) {
  // Returns an empty string when the marker is absent.
  size_t p = text.rfind(marker);
  return p == std::string_view::npos ? std::string() : std::string(text.substr(p + marker.size()));
}

const char kUploadContentType[] = "Content-Type: multipart/form-data; boundary=----WebKitFormBoundaryeGCDJwoQEiqYHenN";

std::string client_upload_body(const std::string& folder_id, const std::string& name, const std::string& bytes) {
  const std::string d = "------WebKitFormBoundaryeGCDJwoQEiqYHenN\r\n";
  auto field = [&](const std::string& n, const std::string& v) {
    return d + "Content-Disposition: form-data; name=\"" + n + "\"\r\n\r\n" + v + "\r\n";
  };
  // The date text ends in GBK, the only non-UTF-8 text of the form.
  const std::string date = "Sun Mar 01 2020 14:05:09 GMT+0800 (\xD6\xD0\xB9\xFA\xB1\xEA\xD7\xBC\xCA\xB1\xBC\xE4)";
  // The text fields come in a fixed order and the file part comes last. The closing boundary ends
  // in "--" with no line end after it.
  return field("task", "1") + field("folder_id", folder_id) + field("id", "WU_FILE_1") + field("name", name) +
         field("type", "application/octet-stream") + field("lastModifiedDate", date) +
         field("size", std::to_string(bytes.size())) + d +
         "Content-Disposition: form-data; name=\"upload_file\"; filename=\"" + name +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes +
         "\r\n------WebKitFormBoundaryeGCDJwoQEiqYHenN--";
}

Resolved resolve_share_link(const std::string& share_base, const std::string& link, const std::string& password) {
  return resolve_share_link(share_base, link, password, HttpCall{});
}

Resolved resolve_share_link(const std::string& share_base, const std::string& link, const std::string& password,
                            const HttpCall& call) {
  // Every GET goes out with `call`'s settings.
  auto get = [&](const std::string& url) { return http(url, call); };
  auto post = [&](const std::string& url, const std::string& body) {
    HttpCall p = call;
    p.method = "POST";
    p.body = body;
    // Posts replace any headers from `call` with the form content type.
    p.headers = {"Content-Type: application/x-www-form-urlencoded"};
    return http(url, p);
  };
  Resolved out;
  const std::string page = get(link).body;
  // A non-empty frame means the share page embeds a /fn page that carries the script. Otherwise
  // the script sits in the page itself.
  const std::string frame = cut(page, "src=\"/fn", "\"");
  std::string body, path;
  if (!frame.empty()) {
    out.name = cut(page, "<title>", "</title>");
    // 10 is the length of " - Quarrow", which is removed from the title.
    if (size_t p = out.name.find(" - Quarrow"); p != std::string::npos) out.name.erase(p, 10);
    out.size = cut(page, "文件大小：</span>", "<br>");
    const std::string fpage = get(share_base + "/fn" + frame).body;
    path = cut(fpage, "url : '", "'");
    // The post body is built from the action and sign values cut from the frame page, with the
    // password as p.
    body = "action=" + cut(fpage, "'action':'", "'") + "&sign=" + cut(fpage, "'sign':'", "'") + "&p=" + password;
  } else {
    out.size = cut(page, "大小：", "<");
    // The password is appended right after the cut data text.
    body = cut(page, "data : '", "'") + password;
    path = cut(page, "url : '", "'");
  }
  // Without an AJAX path, only the name and size found so far are returned.
  if (path.empty()) return out;
  auto answer = JsonValue::parse(post(share_base + path, body).body);
  if (!answer) return out;
  const JsonValue& zt = (*answer)["zt"];
  // zt may arrive as a number or a string. Both become text, so the comparison with "1" works
  // either way.
  out.zt = zt.is_number() ? std::to_string(zt.integer()) : zt.str();
  out.inf = (*answer)["inf"].str();
  // When the page gave no title, `inf` stands in as the name.
  if (out.name.empty()) out.name = out.inf;
  if (out.zt != "1") return out;
  HttpReply r = get((*answer)["dom"].str() + "/file/" + (*answer)["url"].str());
  // `direct` stays empty when that answer carries no Location header.
  out.direct = r.header("Location").value_or("");
  return out;
}

std::string login_body(const std::string& user, const std::string& password) {
  // The values are appended without encoding, and formhash is a fixed value.
  return "action=login&task=login&ref=%2Fmydisk.php&formhash=3e9b7c42&username=" + user + "&password=" + password;
}

}  // namespace quarrow::test
