/*
 * Turns request text into values and values into page text: URL and form decoding, cookie lookup,
 * multipart parsing, HTML escaping, and formatting of sizes, dates and page offsets. Form::add
 * splits a query or urlencoded body into name/value pairs with url_decode, and find() and get()
 * read them back newest first. parse_multipart takes its delimiter from multipart_boundary and
 * folds header names with lower_ascii; its parts point into the caller's body, which must outlive
 * them. None of the helpers keeps state between calls.
 */
#include "form.h"

#include <cstdio>
#include <ctime>

namespace qs {

namespace {

// Returns -1 for a non-hex character, which lets url_decode leave a "%" without two hex digits as
// it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The three escapes a browser writes in a multipart name or filename; any
// other "%" is the name's own.
std::string form_data_unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Near the end, substr yields fewer than three characters, so no escape can match there.
    const std::string_view rest = s.substr(i, 3);
    if (rest == "%22") out += '"';
    else if (rest == "%0D" || rest == "%0d") out += '\r';
    else if (rest == "%0A" || rest == "%0a") out += '\n';
    else {
      out += s[i];
      continue;
    }
    // Skips the two characters the escape used, so "a%22b" gives a"b.
    i += 2;
  }
  return out;
}

}  // namespace

std::string url_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      // "%41" becomes 'A'. "%4" at the end or "%zz" fail the test above and are copied unchanged.
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string url_encode(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Only RFC 3986 unreserved bytes pass through. A space becomes "%20" and byte 0xE9 becomes
    // "%E9", always as two upper-case hex digits.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void Form::add(std::string_view encoded) {
  while (!encoded.empty()) {
    size_t amp = encoded.find('&');
    std::string_view field = encoded.substr(0, amp);
    // The last field has no '&' after it; the view then becomes empty and ends the loop.
    encoded = amp == std::string_view::npos ? std::string_view() : encoded.substr(amp + 1);
    // Empty pieces are dropped, so "a=1&&b=2" yields two fields.
    if (field.empty()) continue;
    size_t eq = field.find('=');
    std::string name = url_decode(field.substr(0, eq));
    // A field without '=' such as "flag" is stored with an empty value.
    std::string value = eq == std::string_view::npos ? std::string() : url_decode(field.substr(eq + 1));
    fields_.emplace_back(std::move(name), std::move(value));
  }
}

std::optional<std::string> Form::find(std::string_view name) const {
  // Searching from the back makes the last field of a name win: for "a=1&a=2", "a" finds "2".
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

// A missing field and an empty one both give "".
std::string Form::get(std::string_view name) const { return find(name).value_or(std::string()); }

std::optional<std::string> cookie_value(const std::vector<std::string>& cookie_headers, std::string_view name) {
  for (const auto& header : cookie_headers) {
    std::string_view rest = header;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view pair = trim(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      size_t eq = pair.find('=');
      // Names and values are trimmed of blanks, and pairs without '=' are skipped. The first match
      // across all headers is returned, so "a=1; b=2" with name "b" yields "2".
      if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) return std::string(trim(pair.substr(eq + 1)));
    }
  }
  return std::nullopt;
}

std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#039;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string multipart_boundary(std::string_view content_type) {
  // lower_ascii keeps the length, so an offset found in the lower-cased copy also indexes the
  // original, whose boundary keeps its case.
  std::string lower = lower_ascii(content_type);
  size_t p = lower.find("boundary=");
  if (p == std::string::npos) return {};
  std::string_view b = content_type.substr(p + 9);
  // A quoted boundary runs to the next quote, or to the end when none follows. An unquoted one
  // ends at ';' and is trimmed.
  if (!b.empty() && b.front() == '"') {
    b.remove_prefix(1);
    return std::string(b.substr(0, b.find('"')));
  }
  return std::string(trim(b.substr(0, b.find(';'))));
}

bool parse_multipart(std::string_view body, std::string_view boundary, std::vector<MultipartPart>& parts) {
  parts.clear();
  // An empty boundary or one over 200 characters is refused before any scanning.
  if (boundary.empty() || boundary.size() > 200) return false;
  const std::string delim = "--" + std::string(boundary);
  // Each part's data ends at CRLF followed by the delimiter, so that CRLF never becomes part of
  // the data.
  const std::string next_delim = "\r\n" + delim;
  if (body.substr(0, delim.size()) != delim) return false;
  size_t pos = delim.size();
  for (;;) {
    // After a delimiter, "--" ends the body successfully and anything after it is ignored. CRLF
    // starts another part, and anything else makes the body malformed.
    if (body.substr(pos, 2) == "--") return true;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return false;
    pos += 2;
    // The part's header block ends at the first blank line. A body without one is rejected as
    // truncated.
    size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return false;
    MultipartPart part;
    std::string_view head = body.substr(pos, head_end - pos);
    while (!head.empty()) {
      size_t e = head.find("\r\n");
      std::string_view line = head.substr(0, e);
      head = e == std::string_view::npos ? std::string_view() : head.substr(e + 2);
      size_t colon = line.find(':');
      // A header line without a colon rejects the whole body.
      if (colon == std::string_view::npos) return false;
      std::string name = lower_ascii(trim(line.substr(0, colon)));
      std::string_view value = trim(line.substr(colon + 1));
      if (name == "content-type") {
        part.content_type = std::string(value);
      } else if (name == "content-disposition") {
        // Parameters: name="..." and filename="..." (quoted strings in which a
        // browser writes '"', CR and LF as %22, %0D and %0A).
        std::string_view params = value;
        while (!params.empty()) {
          size_t semi = params.find(';');
          std::string_view param = trim(params.substr(0, semi));
          size_t eq = param.find('=');
          if (eq != std::string_view::npos) {
            std::string key = lower_ascii(trim(param.substr(0, eq)));
            std::string_view v = trim(param.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"') {
              // A quoted value may hold ';', so take up to the closing quote.
              size_t start = static_cast<size_t>(v.data() - params.data()) + 1;
              size_t close = params.find('"', start);
              if (close == std::string_view::npos) return false;
              v = params.substr(start, close - start);
              // The next separator is sought after the closing quote, so filename="a;b.txt" stays
              // one parameter with the value a;b.txt.
              semi = params.find(';', close);
            }
            // Other parameters and other headers are ignored.
            if (key == "name") part.name = form_data_unescape(v);
            else if (key == "filename") part.filename = form_data_unescape(v);
          }
          params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
        }
      }
    }
    pos = head_end + 4;
    size_t data_end = body.find(next_delim, pos);
    if (data_end == std::string_view::npos) return false;
    // The data is a view, not a copy, and is valid only while the body's storage lives.
    part.data = body.substr(pos, data_end - pos);
    parts.push_back(std::move(part));
    // pos now sits just past the delimiter, where the next round's "--" or CRLF test applies.
    pos = data_end + next_delim.size();
  }
}

std::string size_text(uint64_t bytes) {
  char buf[32];
  // Sizes below 1024 are shown in whole bytes. Larger sizes use binary units with one decimal:
  // 1536 gives "1.5 K", and 3*1024*1024 gives "3.0 M".
  if (bytes < 1024) {
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024ull * 1024) {
    std::snprintf(buf, sizeof buf, "%.1f K", static_cast<double>(bytes) / 1024);
  } else if (bytes < 1024ull * 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%.1f M", static_cast<double>(bytes) / (1024.0 * 1024));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f G", static_cast<double>(bytes) / (1024.0 * 1024 * 1024));
  }
  return buf;
}

std::string date_text(int64_t epoch_seconds) {
  time_t t = static_cast<time_t>(epoch_seconds);
  struct tm tm {};
  // localtime_r uses the server's time zone, so the day shown can differ from the UTC day.
  localtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

uint64_t page_start(int64_t pg, uint64_t size) {
  // Pages count from 1, and page 0 or below is treated as page 1. For example, pg 3 with size 20
  // gives before 2 and a start of 40.
  const uint64_t before = pg > 1 ? static_cast<uint64_t>(pg - 1) : 0;
  // Size 0 gives 0 without dividing. When before*size would pass UINT64_MAX, the result is held at
  // UINT64_MAX.
  return size && before > UINT64_MAX / size ? UINT64_MAX : before * size;
}

bool parse_int(std::string_view s, int64_t& out) {
  s = trim(s);
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  // At most 18 digits keeps v below 10^18, so v*10 cannot overflow int64. A bare sign or empty
  // text fails.
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    // Any non-digit, including an inner blank, rejects the whole text, and out is then left
    // untouched.
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = neg ? -v : v;
  return true;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qs
