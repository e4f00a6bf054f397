/*
 * Tests scramble_text and unscramble_text. The stored form is two hex digits per input byte
 * followed by the 9-character uppercase hex tail from scramble_check_tail, and unscrambling
 * returns the original bytes, including NUL and 0xFF. Values without an intact tail read back as
 * "". Lower-case hex digits before the tail are accepted.
 */
#include "core/config/scramble.h"

#include <gtest/gtest.h>

#include "core/text/codepage.h"
#include "core/text/md5.h"
#include "text_testing.h"

namespace quarrow::config {
namespace {

TEST(Scramble, FormAndRoundTrip) {
  const Text tail = scramble_check_tail();
  ASSERT_EQ(tail.size(), 9u);
  for (char c : tail) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << tail;

  const Text texts[] = {"", "secret", "PHPSESSID=abc; uid=1", "密码😀"_t, Text::from_bytes("\0\xFF", 2)};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    Text stored = scramble_text(text);
    // For example, "secret" has 6 bytes, which gives 12 hex digits plus the 9 of the tail, 21
    // characters in all.
    EXPECT_EQ(stored.size(), 2 * text.size() + 9);
    EXPECT_EQ(stored.substr(stored.size() - 9), tail);
    for (char c : stored.substr(0, stored.size() - 9)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)));
    EXPECT_EQ(unscramble_text(stored), text);
  }
  EXPECT_EQ(scramble_text(""), tail);  // an empty password is the tail alone
}

TEST(Scramble, RejectsForeignValuesAndAcceptsLowerCase) {
  Text stored = scramble_text("abc");
  Text lower = stored;
  // Only the hex part is lower-cased; the condition i + 9 < size leaves the tail as it is.
  for (size_t i = 0; i + 9 < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
  EXPECT_EQ(unscramble_text(lower), "abc");

  EXPECT_EQ(unscramble_text(""), "");
  EXPECT_EQ(unscramble_text("plain text"), "");
  // Removing the last character breaks the tail, so the whole value is rejected.
  EXPECT_EQ(unscramble_text(stored.substr(0, stored.size() - 1)), "");
  Text odd = stored.substr(0, 5) + stored.substr(stored.size() - 9);  // a digit left over decodes alone
  // 5 digits make two pairs plus one lone digit, which gives 3 bytes.
  EXPECT_EQ(unscramble_text(odd).size(), 3u);
}

}  // namespace
}  // namespace quarrow::config
