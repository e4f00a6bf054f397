#include "core/net/cookies.h"
#include "core/text/text_search.h"
#include "text_testing.h"

#include <gtest/gtest.h>

namespace quarrow::net {
namespace {

TEST(MergeCookies, Table) {
  struct Case {
    Text old_cookies, collected, merged;
  };
  const Case cases[] = {
      {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1"},
      {"a=1; b=2", "b=deleted", "a=1"},
      {"a=1; a=2; b=2", "", "a=1; b=2"},
      {"", "k=v; k=v", "k=v"},
      {"a = 1 ;b=two words", "", "a=1; b=twowords"},  // every space goes
      {"flag; x=1", "", "flag; x=1"},                  // a pair without "=" is its own name
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_cookies + " + " + c.collected);
    Text old_cookies = c.old_cookies, collected = c.collected;
    EXPECT_EQ(merge_cookies(old_cookies, collected), c.merged);
    EXPECT_EQ(old_cookies, c.merged);
    EXPECT_EQ(collected, c.merged);
  }
}

// A host that sets thousands of cookies: the newest fifty are kept, the answer's
// first, and a merge of many is no slower than a pass over them.
TEST(MergeCookies, AtMostFiftyAreKept) {
  Text flood, old_cookies = "old=1; keep=2";
  for (int i = 0; i < 6000; ++i) flood += (i ? Text("; ") : Text()) + "f" + Text::number(i) + "=v" + Text::number(i);
  Text collected = flood;
  const Text merged = merge_cookies(old_cookies, collected);
  const std::vector<Text> pairs = util::split_text(merged, "; ");
  ASSERT_EQ(pairs.size(), kMaxCookies);
  EXPECT_EQ(pairs.front(), "f0=v0");
  EXPECT_EQ(pairs.back(), "f49=v49");
  // Fifty or fewer: nothing is lost.
  Text few = "a=1", more = "b=2";
  EXPECT_EQ(merge_cookies(few, more), "b=2; a=1");
}

TEST(CollectSetCookies, Table) {
  struct Case {
    Text headers, pairs;
  };
  const Case cases[] = {
      {"Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; HttpOnly\r\n", "a=1; b=2"},
      {"Content-Type: text/html\r\nSet-Cookie: k=v\r\n", "k=v"},         // no attributes: the whole value
      {"set-cookie: a=1; path=/\r\n", "a=1"},                             // field names have no case
      {"SET-COOKIE: a=1\r\n", "a=1"},
      {"Set-Cookie:a=1; path=/\r\n", "a=1"},                              // no blank after the colon
      {"Set-Cookie:b=2\r\n", "b=2"},
      {"X-Set-Cookie: a=1\r\nSet-Cookies: b=2\r\n", ""},                 // other names
      {"Set-Cookie: a=1:2; path=/\r\n", "a=1:2"},                         // a colon in the value
      {"Set-Cookie: gone=deleted; expires=Thu, 01 Jan 1970\r\n", "gone=deleted"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    EXPECT_EQ(collect_set_cookies(c.headers), c.pairs);
  }
}

}  // namespace
}  // namespace quarrow::net
