/*
 * Answers a direct download token with the file's bytes as a 200 or 206. It first resolves the
 * token, checks that the URL is still live and checks the optional name. It then opens the entry
 * together with its content and builds a response that streams from the open descriptor. Fault
 * rules, looked up per share-host path, can replace the answer with error pages, misstate the
 * size, hide validators, ignore ranges, cap concurrent transfers, throttle, cut or re-frame the
 * body. Each body byte sent is reported back through on_file_bytes.
 */
#include "direct_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "byte_range.h"
#include "form.h"
#include "http_text.h"
#include "pages.h"
#include "share_tokens.h"

namespace qs {

namespace {

// Backslash-escapes quotes and backslashes for the quoted filename parameter and turns control
// bytes into underscores, so a"b becomes a\"b. Bytes 0x80 and above pass through unchanged.
std::string disposition_name(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '_' : c;
  }
  return out;
}

// Strong, and new whenever the content is replaced.
std::string entity_tag(const StoredFile& f, uint64_t size) {
  // Example: id 7, generation 3 and 1024 bytes give the quoted tag 7-3-1024.
  return "\"" + std::to_string(f.id) + "-" + std::to_string(f.generation) + "-" + std::to_string(size) + "\"";
}

// Missing, unparsable or negative fault values all count as absent.
std::optional<uint64_t> count_value(const std::optional<std::string>& value) {
  int64_t n = 0;
  if (!value || !parse_int(*value, n) || n < 0) return std::nullopt;
  return static_cast<uint64_t>(n);
}

// Percent escapes of a path decoded ("+" stays a plus).
std::string path_decode(const std::string& s) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is copied as is; "a%2Fb" decodes to "a/b".
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// What a host under maintenance answers for every file, with a 200.
HttpResponse maintenance_page() {
  return HttpResponse::html(200, "<html><head><title>系统维护中</title></head><body>请稍后再试</body></html>");
}

// Any size a uint64_t holds, 2^62 and beyond included.
std::optional<uint64_t> size_value(const std::optional<std::string>& value) {
  // from_chars takes no sign, spaces or trailing text, so any of these makes the value absent.
  uint64_t n = 0;
  if (!value || value->empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return n;
}

HttpResponse unsatisfiable(uint64_t size) {
  HttpResponse r = file_error_page(416);
  r.add_header("Content-Range", "bytes */" + std::to_string(size));
  return r;
}

// The ignore_range fault: every Range, or with "later" those past byte 0.
bool ignores_range(App& app, const HttpRequest& req, const ByteRange& wanted) {
  // The rule is only peeked here and taken only when it applies. With "later", a whole-file
  // request or one starting at byte 0 leaves the rule pending for a resumed request.
  const auto rule = app.faults.peek("ignore_range", Host::share, req.path);
  if (!rule || (*rule == "later" && !(wanted.kind == ByteRange::partial && wanted.first > 0))) return false;
  app.faults.take("ignore_range", Host::share, req.path);
  return true;
}

}  // namespace

HttpResponse file_error_page(int status) {
  return HttpResponse::html(status, "<html><head><title>" + std::to_string(status) + " " + reason_phrase(status) +
                                        "</title></head><body><h1>" + reason_phrase(status) + "</h1></body></html>");
}

HttpResponse direct_file(App& app, const HttpRequest& req, const std::string& token_and_name) {
  // "TOKEN", or "TOKEN/NAME" where NAME must be the file's name exactly.
  const size_t slash = token_and_name.find('/');
  // With no slash, substr up to npos takes the whole string as the token.
  const std::string token = token_and_name.substr(0, slash);
  auto key = key_of_token(app, "dl", token);
  if (!key) return HttpResponse::html(404, share_missing_page());
  // An unknown token gets the missing-share page, but a known token whose URL has aged gets 403.
  if (!app.direct_links.live(token)) return file_error_page(403);  // the URL has aged: the share link gives a new one
  if (slash != std::string::npos) {
    auto named = app.store.file_by_key(*key);
    // The name part is compared after percent decoding, exactly and case-sensitively.
    if (!named || path_decode(token_and_name.substr(slash + 1)) != named->name) return file_error_page(404);
  }
  // The entry and the bytes are taken together, so the validators describe the bytes sent.
  auto opened = app.store.open_content(*key);
  if (!opened) {
    auto f = app.store.file_by_key(*key);
    // When the content cannot be opened, a deleted or vanished entry gets the missing-share page,
    // while a live entry without bytes gets a plain 404.
    return (!f || f->deleted) ? HttpResponse::html(404, share_missing_page()) : file_error_page(404);
  }
  // The handle is shared with the response so the descriptor stays open while the body streams.
  auto fh = std::make_shared<FileHandle>(opened->fd);
  const StoredFile& f = opened->meta;
  struct stat st {};
  if (::fstat(fh->fd(), &st) != 0) return file_error_page(404);
  // The size comes from fstat on the open descriptor, not from the stored entry, so lengths and
  // the entity tag match the bytes actually read.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const Validators validators{entity_tag(f, size), static_cast<time_t>(f.modified)};
  if (auto status = app.faults.take("error_page", Host::share, req.path)) {
    if (*status == "200") return maintenance_page();
    // error_page value "200" gives the maintenance page, "404" a 404, and any other value a 500.
    return file_error_page(*status == "404" ? 404 : 500);
  }
  if (auto wait = app.faults.take("busy", Host::share, req.path)) {
    HttpResponse busy = file_error_page(503);
    busy.add_header("Retry-After", wait->empty() ? "1" : *wait);
    return busy;
  }
  // The size the answer names: the file's, or a lie of the claimed_size fault.
  const uint64_t named = size_value(app.faults.take("claimed_size", Host::share, req.path)).value_or(size);
  if (app.faults.take("status416", Host::share, req.path)) return unsatisfiable(named);

  HttpResponse r;
  r.add_header("Content-Type", "application/octet-stream");
  r.add_header("Accept-Ranges", "bytes");
  r.add_header("Content-Disposition", "attachment; filename=\"" + disposition_name(f.name) + "\"");
  const std::string shown = app.faults.take("validators", Host::share, req.path).value_or("all");
  // The validators fault can send "weak" (a W/ tag), "date" (Last-Modified only) or any other
  // value (neither); the default "all" sends both.
  if (shown == "all" || shown == "weak") r.add_header("ETag", shown == "weak" ? "W/" + validators.etag : validators.etag);
  if (shown == "all" || shown == "date") r.add_header("Last-Modified", http_date(validators.last_modified));
  r.file = fh;
  r.file_offset = 0;
  r.file_length = size;
  // Declaring the claimed length while sending the real bytes makes the two disagree, so the
  // connection is closed after the body.
  if (named != size) {
    r.add_header("Content-Length", std::to_string(named));
    r.close = true;  // the body ends with the file's own bytes
  }
  auto range = req.header("Range");
  // A stale If-Range means the client's part belongs to other content: it gets the whole file.
  auto if_range = req.header("If-Range");
  // A failing If-Range turns the request into a whole-file one, even when the Range itself is
  // valid.
  const ByteRange wanted = !range                                                  ? ByteRange{}
                           : (!if_range || if_range_holds(*if_range, validators)) ? parse_range(*range, named)
                                                                                  : ByteRange{};
  if (range && !ignores_range(app, req, wanted)) {
    if (wanted.kind == ByteRange::unsatisfiable) return unsatisfiable(named);
    if (wanted.kind == ByteRange::partial) {
      r.status = 206;
      // The Content-Length that the claimed size added is removed, and keep-alive is restored, so
      // a 206 is framed from its range.
      r.header_lines.erase(std::remove_if(r.header_lines.begin(), r.header_lines.end(),
                                          [](const std::string& line) { return line.rfind("Content-Length:", 0) == 0; }),
                           r.header_lines.end());
      r.close = false;
      r.add_header("Content-Range", "bytes " + std::to_string(wanted.first) + "-" + std::to_string(wanted.last) + "/" +
                                        std::to_string(named));
      // A range computed against a larger claimed size is clamped to the real file. Claimed 2000,
      // real 1000, "bytes=1500-" gives Content-Range 1500-1999/2000, offset 1000 and length 0.
      r.file_offset = std::min(wanted.first, size);
      r.file_length = std::min(wanted.last + 1, size) - r.file_offset;
    }
  }

  if (req.method != "HEAD") {
    // The connection limit is only peeked, so it keeps applying until the first refusal consumes
    // it. HEAD requests never take a transfer slot.
    const auto limit = count_value(app.faults.peek("max_connections", Host::share, req.path));
    r.hold = app.transfers.begin(token, limit);
    if (!r.hold) {
      app.faults.take("max_connections", Host::share, req.path);
      HttpResponse busy = file_error_page(503);
      busy.add_header("Retry-After", "1");
      return busy;
    }
  }
  // A rate of 0 leaves the body unthrottled.
  if (auto rate = count_value(app.faults.take("rate", Host::share, req.path)); rate && *rate > 0) r.rate = *rate;
  if (auto cut = count_value(app.faults.take("cut", Host::share, req.path))) r.cut_after = *cut;
  // no_length wins; while it applies, a chunked rule is left untaken for a later request.
  if (app.faults.take("no_length", Host::share, req.path)) r.framing = BodyFraming::close;
  else if (app.faults.take("chunked", Host::share, req.path)) r.framing = BodyFraming::chunked;
  // The callback holds app by reference, so it must not outlive the App. It counts bytes against
  // the file id and this request's connection.
  r.on_file_bytes = [&app, id = f.id, connection = req.connection](uint64_t n) {
    app.transfers.count_bytes(id, connection, n);
  };
  return r;
}

}  // namespace qs
