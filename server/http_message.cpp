/*
 * Implements header lookup on requests and the builders for responses. header() and headers()
 * split each stored line with split_header at lookup time and compare names without regard to
 * case. Responses keep preformatted "Name: value" lines, added by add_header and checked by
 * has_header. FileHandle owns one descriptor and closes it on destruction, so a file body stays
 * readable while any shared_ptr to it lives. reason_phrase supplies the text of a status line.
 */
#include "http_message.h"

#include <fcntl.h>
#include <unistd.h>

#include "http_text.h"

namespace qs {

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& line : header_lines) {
    std::string_view n, v;
    // Lines without a colon, or whose name is not a valid token, are skipped rather than matched.
    if (split_header(line, n, v) && iequals(n, name)) return std::string(v);
  }
  return std::nullopt;
}

std::vector<std::string> HttpRequest::headers(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& line : header_lines) {
    std::string_view n, v;
    // Returns every value of the name in received order, such as each Cookie header separately.
    if (split_header(line, n, v) && iequals(n, name)) out.emplace_back(v);
  }
  return out;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<FileHandle> FileHandle::open_read(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of child processes. Any open failure gives a null pointer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<FileHandle>(fd);
}

void HttpResponse::add_header(std::string_view name, std::string_view value) {
  // Name and value are joined as given with ": ", with no check or escaping. A repeated name adds
  // a second line instead of replacing the first.
  std::string line(name);
  line += ": ";
  line += value;
  header_lines.push_back(std::move(line));
}

bool HttpResponse::has_header(std::string_view name) const {
  for (const auto& line : header_lines) {
    size_t colon = line.find(':');
    // Compares only the text before the first colon, case-insensitively and without trimming.
    if (colon != std::string::npos && iequals(std::string_view(line).substr(0, colon), name)) return true;
  }
  return false;
}

HttpResponse HttpResponse::html(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.add_header("Content-Type", "text/html; charset=utf-8");
  r.body = std::move(body);
  return r;
}

// The status stays at the default 200.
HttpResponse HttpResponse::json(std::string body) {
  HttpResponse r;
  r.add_header("Content-Type", "application/json; charset=utf-8");
  r.body = std::move(body);
  return r;
}

HttpResponse HttpResponse::text(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.add_header("Content-Type", "text/plain; charset=utf-8");
  r.body = std::move(body);
  return r;
}

HttpResponse HttpResponse::redirect(const std::string& location) {
  // Gives a 302 whose HTML link and Location header carry the same target.
  HttpResponse r = html(302, "<html><body><a href=\"" + location + "\">Found</a></body></html>");
  r.add_header("Location", location);
  return r;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Any code not listed, such as 418, gets "Unknown".
    default: return "Unknown";
  }
}

}  // namespace qs
