// Who may use the API: the bearer token, the page's own origin, a Host that
// names the loopback address it listens on.
#include <gtest/gtest.h>

#include "daemon/request_rules.h"

namespace quarrow::testing {
namespace {

// The scheme word matches regardless of case, exactly one space must follow it, and the token must
// match in full, so one character short or long fails.
TEST(RequestRules, BearerToken) {
  const struct {
    const char* header;
    bool ok;
  } cases[] = {
      {"Bearer 0123abcd", true},   {"bearer 0123abcd", true},   {"Bearer 0123abce", false},
      {"Bearer 0123abc", false},   {"Bearer 0123abcdd", false}, {"Bearer  0123abcd", false},
      {"Basic 0123abcd", false},   {"0123abcd", false},         {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(daemon::bearer_matches(c.header, "0123abcd"), c.ok) << c.header;
  EXPECT_FALSE(daemon::bearer_matches("Bearer ", "")) << "no token matches nothing";
}

// The origin's host and port must equal Host, with case ignored, and https is accepted. Text after
// the port, the literal "null" and an empty Host are all refused.
TEST(RequestRules, OriginIsThePagesOwn) {
  const struct {
    const char* origin;
    const char* host;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:7391", "127.0.0.1:7391", true},
      {"HTTP://LocalHost:7391", "localhost:7391", true},
      {"https://nas.example:8443", "nas.example:8443", true},  // behind a TLS proxy
      {"http://127.0.0.1:7392", "127.0.0.1:7391", false},
      {"http://evil.example", "127.0.0.1:7391", false},
      {"http://127.0.0.1:7391.evil.example", "127.0.0.1:7391", false},
      {"null", "127.0.0.1:7391", false},
      {"http://127.0.0.1:7391", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(daemon::origin_allowed(c.origin, c.host), c.ok) << c.origin << " " << c.host;
}

// A listed origin matches only with the same scheme and port, ignoring host case and a trailing
// slash. An empty origin matches nothing, not even an empty entry.
TEST(RequestRules, OriginsOfAProxyInFront) {
  const std::vector<std::string> listed = {"https://nas.example:8443", "https://Home.Example/"};
  EXPECT_TRUE(daemon::origin_listed("https://nas.example:8443", listed));
  EXPECT_TRUE(daemon::origin_listed("https://home.example", listed));
  EXPECT_FALSE(daemon::origin_listed("http://nas.example:8443", listed)) << "not the scheme it serves";
  EXPECT_FALSE(daemon::origin_listed("https://nas.example", listed));
  EXPECT_FALSE(daemon::origin_listed("", {""}));
  // host_of_origin lowercases the host, drops scheme and slash, and returns empty when there is no
  // scheme.
  EXPECT_EQ(daemon::host_of_origin("https://NAS.example:8443/"), "nas.example:8443");
  EXPECT_EQ(daemon::host_of_origin("nas.example"), "");
}

// Any 127.x.y.z with valid octets, localhost and [::1] pass, but only when the port equals the one
// listened on.
TEST(RequestRules, HostNamesTheLoopbackAddress) {
  const struct {
    const char* host;
    bool ok;
  } cases[] = {
      {"127.0.0.1:7391", true},  {"localhost:7391", true},     {"[::1]:7391", true},
      {"127.1.2.3:7391", true},  {"127.0.0.1:80", false},      {"127.0.0.1", false},
      {"evil.example:7391", false}, {"127.0.0.1.evil.example:7391", false}, {"127.0.0.256:7391", false},
      {"[::2]:7391", false},     {"127.0.0.1:7391x", false},   {":7391", false},
  };
  for (const auto& c : cases) EXPECT_EQ(daemon::loopback_host(c.host, 7391), c.ok) << c.host;
  // A Host with no port is accepted when the listening port is 80.
  EXPECT_TRUE(daemon::loopback_host("localhost", 80));
}

TEST(RequestRules, WhereClientsReachIt) {
  EXPECT_EQ(daemon::reachable_host("0.0.0.0"), "127.0.0.1");
  EXPECT_EQ(daemon::reachable_host("::"), "[::1]");
  EXPECT_EQ(daemon::reachable_host("::1"), "[::1]");
  EXPECT_EQ(daemon::reachable_host("192.0.2.7"), "192.0.2.7");
  EXPECT_TRUE(daemon::loopback_address("127.0.0.1"));
  EXPECT_FALSE(daemon::loopback_address("0.0.0.0"));
}

}  // namespace
}  // namespace quarrow::testing
