#include "core/share/share_text_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/net/url_parts.h"
#include "core/text/text_search.h"

namespace quarrow::share {
namespace {

const Text& password_marker() {
  static const Text marker = "密码:"_t;
  return marker;
}

// Words a password follows.
const std::vector<Text>& password_words() {
  static const std::vector<Text> words = {"密码"_t, "提取码"_t, "访问码"_t, "password", "pwd"};
  return words;
}

// Words that end a direct URL written without a blank before them.
const std::vector<Text>& stop_words() {
  static const std::vector<Text> words = {"密码"_t, "提取码"_t, "访问码"_t, "链接"_t, "外链"_t};
  return words;
}

// Pasted text comes with the line breaks of wherever it was copied from.
Text with_crlf_breaks(const Text& text) {
  Text out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool is_ip_or_single_label(const Text& host) {
  if (host.empty() || host.front() == '[') return true;  // an IPv6 literal
  if (host.find('.') == Text::npos) return true;         // localhost and the like
  for (char c : host)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}
bool is_key_char(char c) { return is_host_char(c) || c == '_'; }
bool is_url_char(char c) { return c > ' ' && c < 0x7F && !std::strchr("\"<>\\^`{|}", c); }
bool is_password_char(char c) { return c > ' ' && c < 0x7F; }

// One line of text, walked character by character (GB18030: one, two or four
// bytes), so that no word is ever found inside a double-byte character.
class Line {
 public:
  explicit Line(const Text& text) : text_(text), start_(text.size() + 1, false) {
    for (size_t i = 0; i < text.size(); i = next(i)) start_[i] = true;
    start_[text.size()] = true;
  }

  const Text& text() const { return text_; }
  size_t size() const { return text_.size(); }
  size_t next(size_t i) const {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text_[k]); };
    if (byte(i) < 0x80 || i + 1 >= text_.size()) return i + 1;
    if (byte(i + 1) >= 0x30 && byte(i + 1) <= 0x39 && i + 3 < text_.size()) return i + 4;
    return i + 2;
  }
  // The ASCII character at i when one starts there, else 0.
  char ascii(size_t i) const {
    return i < text_.size() && start_[i] && static_cast<unsigned char>(text_[i]) < 0x80 ? text_[i] : '\0';
  }
  // A Chinese character (not a symbol, punctuation or full-width letter).
  bool ideograph(size_t i) const {
    if (i >= text_.size() || !start_[i] || next(i) != i + 2) return false;
    const auto lead = static_cast<unsigned char>(text_[i]);
    return (lead >= 0x81 && lead <= 0xA0) || lead >= 0xAA;
  }
  // The word at i, ASCII letters without case.
  bool matches(size_t i, const Text& word) const {
    if (i + word.size() > text_.size() || !start_[i] || !start_[i + word.size()]) return false;
    for (size_t k = 0; k < word.size(); ++k) {
      char a = text_[i + k], b = word[k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      if (a != b) return false;
    }
    return true;
  }
  size_t blank(size_t i) const {
    if (ascii(i) == ' ' || ascii(i) == '\t') return 1;
    static const Text wide_space = "　"_t;
    return matches(i, wide_space) ? wide_space.size() : 0;
  }
  size_t colon(size_t i) const {
    if (ascii(i) == ':') return 1;
    static const Text wide_colon = "："_t;
    return matches(i, wide_colon) ? wide_colon.size() : 0;
  }
  bool starts_word(size_t i, const std::vector<Text>& words) const {
    return std::any_of(words.begin(), words.end(), [&](const Text& w) { return matches(i, w); });
  }
  char before(size_t i) const { return i == 0 ? '\0' : ascii(i - 1); }
  size_t scheme(size_t i) const {
    if (matches(i, "https://")) return 8;
    return matches(i, "http://") ? 7 : 0;
  }

 private:
  const Text& text_;
  std::vector<bool> start_;
};

struct Token {
  size_t begin = 0, end = 0;
  LineKind kind = LineKind::direct;
  bool has_scheme = true;
};

// The share host's links: the domain, "/", "i" or "b" and the key; sub-domains
// and a scheme in front belong to the link, anything else before it does not.
std::vector<Token> share_tokens(const Line& line, const Text& domain) {
  std::vector<Token> tokens;
  const Text lead = domain + "/";
  for (size_t i = 0; i < line.size();) {
    const char letter = line.ascii(i + lead.size());
    if (domain.empty() || !line.matches(i, lead) || !letter || !std::strchr("iIbB", letter)) {
      i = line.next(i);
      continue;
    }
    size_t begin = i;
    if (line.before(begin) == '.') {
      while (is_host_char(line.before(begin)) || line.before(begin) == '.') --begin;
      while (line.ascii(begin) == '.') ++begin;
    } else if (is_host_char(line.before(begin))) {
      i = line.next(i);  // another domain that only ends like this one
      continue;
    }
    bool has_scheme = false;
    for (size_t length : {8u, 7u}) {
      if (begin >= length && line.scheme(begin - length) == length) {
        begin -= length;
        has_scheme = true;
        break;
      }
    }
    size_t end = i + lead.size() + 1;
    while (is_key_char(line.ascii(end))) ++end;
    const bool folder = letter == 'b' || letter == 'B';
    tokens.push_back({begin, end, folder ? LineKind::folder : LineKind::single_file, has_scheme});
    i = end;
  }
  return tokens;
}

// Closing brackets without their opening one inside the URL are the text's.
bool unmatched_closer(const Line& line, size_t begin, size_t end) {
  const char close = line.ascii(end - 1);
  const char open = close == ')' ? '(' : '[';
  int depth = 0;
  for (size_t i = begin; i < end; i = line.next(i)) {
    if (line.ascii(i) == open) ++depth;
    if (line.ascii(i) == close) --depth;
  }
  return depth < 0;
}

// Web addresses that are not share links: up to a blank, a symbol or
// punctuation of the Chinese character set, the next address or a password
// word; punctuation at the end belongs to the sentence.
std::vector<Token> direct_tokens(const Line& line, const std::vector<Token>& shares) {
  std::vector<Token> tokens;
  auto share = shares.begin();
  for (size_t i = 0; i < line.size();) {
    while (share != shares.end() && share->end <= i) ++share;
    if (share != shares.end() && share->begin <= i) {
      i = share->end;
      continue;
    }
    const size_t scheme = line.scheme(i);
    if (scheme == 0) {
      i = line.next(i);
      continue;
    }
    const size_t stop = share == shares.end() ? line.size() : share->begin;
    size_t end = i + scheme;
    while (end < stop && !line.scheme(end)) {
      if (is_url_char(line.ascii(end))) ++end;
      else if (line.ideograph(end) && !line.starts_word(end, stop_words())) end += 2;
      else break;
    }
    const size_t after = end;
    while (end > i + scheme) {
      const char c = line.ascii(end - 1);
      if (c && std::strchr(".,;:!?'\"*", c)) --end;
      else if ((c == ')' || c == ']') && unmatched_closer(line, i, end)) --end;
      else break;
    }
    if (end > i + scheme) tokens.push_back({i, end, LineKind::direct, true});
    i = after;
  }
  return tokens;
}

std::vector<Token> tokens_of(const Line& line, const Text& domain) {
  std::vector<Token> tokens = share_tokens(line, domain);
  std::vector<Token> direct = direct_tokens(line, tokens);
  tokens.insert(tokens.end(), direct.begin(), direct.end());
  std::sort(tokens.begin(), tokens.end(), [](const Token& a, const Token& b) { return a.begin < b.begin; });
  return tokens;
}

// A password's value from i: a run of printable ASCII characters (a password
// may hold any of them) without the sentence's punctuation or a bracket
// closed around it at its end, and out of quotes put around it; or a run of
// Chinese characters.
bool read_value(const Line& line, size_t i, size_t limit, Text& out) {
  size_t begin = i;
  if (is_password_char(line.ascii(i))) {
    while (i < limit && is_password_char(line.ascii(i))) ++i;
    const char quote = line.ascii(begin);
    if ((quote == '"' || quote == '\'') && i - begin > 2 && line.ascii(i - 1) == quote) ++begin, --i;
    while (i > begin) {
      const char c = line.ascii(i - 1);
      if (std::strchr(".!?:,;", c)) --i;
      else if ((c == ')' || c == ']') && unmatched_closer(line, begin, i)) --i;
      else break;
    }
  } else {
    while (i < limit && line.ideograph(i) && !line.starts_word(i, stop_words())) i += 2;
  }
  if (i == begin) return false;
  out = line.text().substr(begin, i - begin);
  return true;
}

// After a password word ending at i: blanks, then a colon (ASCII or
// full-width) and blanks, or at least one blank; then the value.
bool read_password(const Line& line, size_t i, size_t limit, Text& out) {
  bool blank = false;
  while (i < limit && line.blank(i)) i += line.blank(i), blank = true;
  if (i < limit && line.colon(i)) {
    i += line.colon(i);
    while (i < limit && line.blank(i)) i += line.blank(i);
  } else if (!blank) {
    return false;  // "密码不正确" names no password
  }
  return read_value(line, i, limit, out);
}

bool password_in(const Line& line, size_t from, size_t to, Text& out) {
  for (size_t i = from; i < to; i = line.next(i)) {
    for (const Text& word : password_words()) {
      if (!line.matches(i, word) || i + word.size() > to) continue;
      if (static_cast<unsigned char>(word[0]) < 0x80 && is_host_char(line.before(i))) continue;  // "mypwd"
      if (read_password(line, i + word.size(), to, out)) return true;
    }
  }
  return false;
}

// The line as the program has always read it: one share link with its scheme
// from the start, then blanks and "密码:" with a plain password, or nothing.
std::optional<ScannedLink> as_written(const Text& text, const Text& domain) {
  if (line_kind(text, domain) == LineKind::direct) return std::nullopt;
  const LinkAndPassword lp = split_password(text);
  const Text link = util::trim(lp.link);
  if (!lp.link.starts_with(link)) return std::nullopt;
  const Line line(link);
  const std::vector<Token> tokens = share_tokens(line, domain);
  if (tokens.size() != 1 || tokens[0].begin != 0 || tokens[0].end != link.size() || !tokens[0].has_scheme)
    return std::nullopt;
  if (const size_t marker = util::find_marker(text, password_marker()); marker != util::npos) {
    const Text value = util::trim(text.substr(marker + password_marker().size()));
    const Line value_line(value);
    Text read;
    if (!value.empty() && (!read_value(value_line, 0, value.size(), read) || read != value)) return std::nullopt;
  }
  return ScannedLink{tokens[0].kind, lp.link, lp.password};
}

// A line that is one address without "http(s)://": no blanks, an ASCII host
// and a dot or a slash (a word or a sentence is no address); its path may
// hold any characters ("example.com/测试.zip").
bool bare_address(const Text& line) {
  Text word = util::trim(line);
  if (const size_t scheme = word.find("://"); scheme != Text::npos) word = word.substr(scheme + 3);
  const size_t path = std::min(word.find('/'), word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c <= ' ' || c == 0x7F || (c > 0x7F && i < path)) return false;
  }
  return !word.empty() && path > 0 && (word.find('.') != Text::npos || word.find('/') != Text::npos);
}

// Links are the same whatever their scheme, trailing blanks or the case of
// their host name.
Text link_key(const Text& link) {
  Text key = util::trim(link);
  const size_t scheme = key.find("://");
  if (scheme != Text::npos && scheme <= 5) key = key.substr(scheme + 3);
  const size_t slash = std::min(key.find('/'), key.size());
  return util::ascii_lower(key.substr(0, slash)) + key.substr(slash);
}

}  // namespace

std::vector<Text> share_lines(const Text& pasted) {
  Text text = with_crlf_breaks(pasted);
  text = util::replace_all(text, "\r\n："_t, ":");
  text = util::replace_all(text, "\r\n" + password_marker(), password_marker());
  return util::split_text(text, "\r\n");
}

LinkAndPassword split_password(const Text& line) {
  LinkAndPassword lp;
  lp.link = util::text_before(line, password_marker());
  if (lp.link.empty()) lp.link = line;
  lp.password = util::text_after_last(line, password_marker());
  return lp;
}

Text share_domain(const Text& share_host_url) {
  const Text host_and_port = net::url_host(share_host_url, true);
  Text host = host_and_port, port;
  if (host.empty() || host.front() != '[') {
    if (size_t colon = host.find(':'); colon != Text::npos) {
      port = host.substr(colon);
      host.resize(colon);
    }
  }
  if (is_ip_or_single_label(host)) return host_and_port;
  const size_t last_dot = host.rfind('.');
  const size_t dot = last_dot == 0 ? Text::npos : host.rfind('.', last_dot - 1);
  return (dot == Text::npos ? host : host.substr(dot + 1)) + port;
}

LineKind line_kind(const Text& line, const Text& domain) {
  if (util::contains(line, domain + "/i", true)) return LineKind::single_file;
  if (util::contains(line, domain + "/b", true)) return LineKind::folder;
  return LineKind::direct;
}

std::vector<ScannedLink> scan_share_text(const Text& pasted, const Text& share_host_url) {
  const Text domain = share_domain(share_host_url);
  const size_t scheme_end = share_host_url.find("://");
  const Text scheme = scheme_end == Text::npos ? Text("http") : util::ascii_lower(share_host_url.substr(0, scheme_end));

  std::vector<ScannedLink> links;
  std::vector<Text> keys;
  auto add = [&](ScannedLink link) {
    const Text key = link_key(link.link);
    const auto seen = std::find(keys.begin(), keys.end(), key);
    if (seen == keys.end()) {
      keys.push_back(key);
      links.push_back(std::move(link));
    } else if (ScannedLink& first = links[seen - keys.begin()]; first.password.empty()) {
      first.password = link.password;  // the same link again, now with its password
    }
  };

  const std::vector<Text> lines = share_lines(pasted);
  // The password on the line below a link, when that line holds no link.
  auto password_below = [&](size_t n, Text& password) {
    if (n + 1 == lines.size()) return;
    const Line below(lines[n + 1]);
    if (tokens_of(below, domain).empty()) password_in(below, 0, below.size(), password);
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].empty()) continue;
    if (std::optional<ScannedLink> old = as_written(lines[n], domain)) {
      if (!util::contains(lines[n], password_marker())) password_below(n, old->password);
      add(std::move(*old));
      continue;
    }
    const Line line(lines[n]);
    const std::vector<Token> tokens = tokens_of(line, domain);
    if (tokens.empty() && bare_address(lines[n])) {
      add({LineKind::direct, lines[n], {}});  // "example.com/a.zip", "ftp://…": the line itself, as always
      continue;
    }
    for (size_t k = 0; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      ScannedLink link{t.kind, lines[n].substr(t.begin, t.end - t.begin), {}};
      if (!t.has_scheme) link.link = scheme + "://" + link.link;
      if (t.kind != LineKind::direct) {
        const bool last = k + 1 == tokens.size();
        if (!password_in(line, t.end, last ? line.size() : tokens[k + 1].begin, link.password) && k == 0)
          password_in(line, 0, t.begin, link.password);
        if (link.password.empty() && last) password_below(n, link.password);
      }
      add(std::move(link));
    }
  }
  return links;
}

bool holds_share_link(const Text& text, const Text& share_host_url) {
  return !share_tokens(Line(text), share_domain(share_host_url)).empty();
}

}  // namespace quarrow::share
