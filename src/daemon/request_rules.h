// Who may use the API, read off a request's headers: the token as a bearer
// credential, an Origin that is the page's own (so no other web site can
// drive it from a browser), and, while it listens on a loopback address, a
// Host that names that address (so a name rebound to 127.0.0.1 cannot reach
// the page either).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarrow::daemon {

// "Bearer TOKEN" with exactly this token, compared in constant time.
bool bearer_matches(std::string_view authorization, std::string_view token);
// The Origin a browser sent is the page's own: http(s)://HOST where HOST is the Host header.
bool origin_allowed(std::string_view origin, std::string_view host);
// A Host header names a loopback address (127.0.0.0/8, localhost, [::1]) with this port.
bool loopback_host(std::string_view host, int port);
// The origin is one of `listed` ("https://nas.example", as a TLS proxy in
// front serves the page), letters without case and a final "/" aside.
bool origin_listed(std::string_view origin, const std::vector<std::string>& listed);
// "nas.example:8443" of "https://nas.example:8443/": what a browser sends as Host there.
std::string host_of_origin(std::string_view origin);
// The address is one of this machine's loopback addresses.
bool loopback_address(std::string_view address);
// Where a client on this machine reaches a server listening on `address`:
// "127.0.0.1" for 0.0.0.0, "[::1]" for ::, an IPv6 address in brackets.
std::string reachable_host(std::string_view address);

}  // namespace quarrow::daemon
