/*
 * Checks the conversions between UTF-8, UTF-16 and Text: byte-exact output for common characters,
 * round trips of names with characters of many kinds, "?" for malformed input, and cutting an
 * answer at its first NUL.
 */
#include "core/text/codepage.h"
#include "text_testing.h"

#include <gtest/gtest.h>

namespace quarrow::util {
namespace {

TEST(Codepage, GbkBytesOfCommonCharacters) {
  EXPECT_EQ(utf8_to_gbk("登录成功").bytes(), "\xB5\xC7\xC2\xBC\xB3\xC9\xB9\xA6");
  EXPECT_EQ(gbk_to_utf8(Text::from_bytes("\xD6\xD0")), "中");
  EXPECT_EQ(utf8_to_gbk(""), "");
}

TEST(Codepage, EveryCharacterRoundTrips) {
  const std::string names[] = {"报告 2024.pdf", "😀 emoji 🎉.txt", "Ünïcödé ñ", "日本語とかな", "𠀀 rare ideograph",
                               "mixed/路径\\x"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    Text text = utf8_to_gbk(name);
    EXPECT_EQ(gbk_to_utf8(text), name);
    // The same text must also survive a trip through UTF-16 and back, so both conversion paths are
    // checked.
    EXPECT_EQ(utf16_to_gbk(gbk_to_utf16(text)), text);
  }
}

TEST(Codepage, MalformedInputBecomesQuestionMarks) {
  EXPECT_EQ(utf8_to_gbk("a\xFF" "b"), "a?b");
  // Each byte of the cut-short sequence gives its own "?": two bytes, two marks.
  EXPECT_EQ(utf8_to_gbk("a\xE4\xB8"), "a??");        // cut short at the end
  EXPECT_EQ(utf8_to_gbk("\xED\xA0\x80"), "???");     // an encoded surrogate
  EXPECT_EQ(gbk_to_utf8(Text::from_bytes("a\x80" "b")), "a?b");
  EXPECT_EQ(gbk_to_utf8(Text::from_bytes("x\xD6")), "x?");             // a lead byte without its trail
  EXPECT_EQ(utf16_to_gbk(u"\xD800x"), "?x");         // a lone surrogate
}

TEST(Codepage, AnswerIsCutAtItsFirstNul) {
  EXPECT_EQ(utf8_to_gbk(std::string("ok\0rest", 7)), "ok");
  // utf8_to_gbk stops at the NUL, while utf8_to_gbk_whole keeps all seven bytes, the NUL included.
  EXPECT_EQ(utf8_to_gbk_whole(std::string("ok\0rest", 7)).bytes(), std::string("ok\0rest", 7));
}

}  // namespace
}  // namespace quarrow::util
