/*
 * Provides the string tests behind the server's access rules: the bearer token, the Origin and
 * Host headers, and loopback addresses. All comparisons lowercase ASCII first, so letter case
 * never matters.
 */
#include "daemon/request_rules.h"

#include <algorithm>
#include <cctype>

namespace quarrow::daemon {
namespace {

// Each char is cast to unsigned char, because std::tolower is undefined for negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

bool bearer_matches(std::string_view authorization, std::string_view token) {
  constexpr std::string_view kScheme = "Bearer ";
  // An empty token never matches. A wrong length fails at once; after that every byte of the token
  // is compared.
  if (token.empty() || authorization.size() != kScheme.size() + token.size()) return false;
  // The scheme word may be in any letter case, as in "bearer " or "BEARER ".
  if (lower(authorization.substr(0, kScheme.size())) != "bearer ") return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < token.size(); ++i)
    difference |= static_cast<unsigned char>(authorization[kScheme.size() + i] ^ token[i]);
  return difference == 0;
}

bool origin_allowed(std::string_view origin, std::string_view host) {
  if (host.empty()) return false;
  const std::string o = lower(origin), h = lower(host);
  return o == "http://" + h || o == "https://" + h;
}

namespace {
std::string without_final_slash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

bool origin_listed(std::string_view origin, const std::vector<std::string>& listed) {
  const std::string o = without_final_slash(lower(origin));
  return std::any_of(listed.begin(), listed.end(),
                     [&](const std::string& l) { return !o.empty() && without_final_slash(lower(l)) == o; });
}

std::string host_of_origin(std::string_view origin) {
  const size_t scheme = origin.find("://");
  // A string without "://" gives "", which matches no Host.
  if (scheme == std::string_view::npos) return {};
  const std::string_view rest = origin.substr(scheme + 3);
  return lower(rest.substr(0, rest.find('/')));
}

bool loopback_address(std::string_view address) {
  const std::string a = lower(address);
  if (a == "localhost" || a == "::1" || a == "[::1]") return true;
  if (!a.starts_with("127.")) return false;
  int parts = 0;
  for (size_t start = 0; start <= a.size(); ++parts) {
    const size_t dot = std::min(a.find('.', start), a.size());
    const std::string_view part = std::string_view(a).substr(start, dot - start);
    // The digit and length tests come before std::stoi, so the conversion never sees a non-number
    // or a value too large for an int.
    if (!all_digits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    start = dot + 1;
  }
  return parts == 4;
}

bool loopback_host(std::string_view host, int port) {
  const size_t colon = host.rfind(':');
  const size_t bracket = host.rfind(']');
  std::string_view name = host, given_port;
  // Only a colon after the last "]" starts a port: "[::1]:8080" splits into "[::1]" and "8080",
  // while "[::1]" alone has no port.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    name = host.substr(0, colon);
    given_port = host.substr(colon + 1);
  }
  // A Host without a port matches only when the server listens on port 80.
  const bool port_ok = given_port.empty() ? port == 80 : (all_digits(given_port) && given_port == std::to_string(port));
  return port_ok && loopback_address(name);
}

std::string reachable_host(std::string_view address) {
  if (address == "0.0.0.0" || address.empty()) return "127.0.0.1";
  if (address == "::" || address == "[::]") return "[::1]";
  // A bare IPv6 address is put in brackets so it can be written before ":PORT" in a URL.
  if (address.find(':') != std::string_view::npos && !address.starts_with('[')) return "[" + std::string(address) + "]";
  return std::string(address);
}

}  // namespace quarrow::daemon
