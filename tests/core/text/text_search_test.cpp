/*
 * Tests of the GBK-aware search helpers: text_between, text_before, text_after_last, all_between,
 * and the trim, split and number helpers. The recurring rule is that a marker matches only at a
 * character boundary, so a double-byte character whose trail byte equals an ASCII marker is never
 * split. kTrailA and the \x81\x7C case build such characters from raw bytes.
 */
#include "core/text/text_search.h"

#include <gtest/gtest.h>

#include "core/text/codepage.h"
#include "text_testing.h"

namespace quarrow::util {
namespace {

// 0x81 0x41 is one GBK character whose trail byte is "A".
const Text kTrailA = Text::from_bytes("\x81\x41");

TEST(TextBetween, Cases) {
  struct Case {
    Text text, left, right, expected;
  };
  // The first row shows that the marker "#引号" matches a double quote. An empty left marker reads
  // from the start, an empty right marker gives empty, and only the first pair is returned.
  const Case cases[] = {
      {"a\"b\"c", "#引号"_t, "#引号"_t, "b"},
      {"key=value;", "", ";", "key=value"},
      {"key=value;", "key=", "", ""},
      {"<title>x</title>", "<title>", "</title>", "x"},
      {"no markers", "<", ">", ""},
      {"left only <", "<", ">", ""},
      {kTrailA + "B", "A", "B", ""},                 // never at a trail byte
      {kTrailA + "AxB", "A", "B", "x"},              // the next real "A"
      {"文件大小：</span>1.5 MB<br>"_t, "文件大小：</span>"_t, "<br>", "1.5 MB"},
      {"a[1]b[2]", "[", "]", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_between(c.text, c.left, c.right), c.expected);
  }
}

// A start of 3 skips past the first "[" so the second piece comes back, while 0 begins at the
// front. Case is folded only when the fifth argument is true, which is why the last call finds
// nothing.
TEST(TextBetween, StartPositionAndIgnoreCase) {
  EXPECT_EQ(text_between("[1][2]", "[", "]", 3), "2");
  EXPECT_EQ(text_between("[1][2]", "[", "]", 0), "1");
  EXPECT_EQ(text_between("Content-Type: text/plain;", "content-type: ", ";", 1, true), "text/plain");
  EXPECT_EQ(text_between("Content-Type: x;", "content-type: ", ";"), "");
}

// The result is empty both when the marker is absent and when it sits at the very start.
TEST(TextBefore, Cases) {
  EXPECT_EQ(text_before("abc", "a"), "");
  EXPECT_EQ(text_before("abc", "x"), "");
  EXPECT_EQ(text_before("abc", "c"), "ab");
  EXPECT_EQ(text_before("a[1]", "["), "a");
  EXPECT_EQ(text_before("AbC", "c", 1, true), "Ab");
}

// A marker at the end gives empty, and the trail byte of kTrailA does not count as an "A".
TEST(TextAfterLast, Cases) {
  EXPECT_EQ(text_after_last("x/y/z", "/"), "z");
  EXPECT_EQ(text_after_last("x/y/", "/"), "");
  EXPECT_EQ(text_after_last("xyz", "/"), "");
  EXPECT_EQ(text_after_last("a/b/c", "/", 4), "b/c");  // only markers ending within the first 3 bytes
  EXPECT_EQ(text_after_last(kTrailA + "x", "A"), "");
}

TEST(AllBetween, Cases) {
  std::vector<Text> pieces;
  EXPECT_EQ(all_between("[1][2]", "[", "]", pieces), 2);
  EXPECT_EQ(pieces, (std::vector<Text>{"1", "2"}));

  // The next search starts after the previous left marker, inside the piece.
  EXPECT_EQ(all_between("<a>1<a>2</div>", "<a>", "</div>", pieces), 2);
  // The second search starts just after the "<a>" at byte 0 and finds the one at byte 4. The first
  // piece therefore runs from byte 3 to "</div>" and holds that marker. Each call replaces the
  // pieces rather than adding to them.
  EXPECT_EQ(pieces, (std::vector<Text>{"1<a>2", "2"}));

  EXPECT_EQ(all_between("nothing", "[", "]", pieces), 0);
  // No left marker: no pieces (and no endless search).
  EXPECT_EQ(all_between("[1][2]", "", "", pieces), 0);
  EXPECT_EQ(all_between("[1][2]", "", "]", pieces), 0);
  EXPECT_TRUE(pieces.empty());

  AllBetweenOptions options;
  options.prefix = "(";
  options.suffix = ")";
  options.keep_left = true;
  options.max_length = 5;
  int pumped = 0;
  options.pump = [&] { ++pumped; };
  // keep_left puts "[" in front and prefix and suffix wrap the text, giving "[(1)". The piece "22"
  // is left out under max_length 5, and pump ran twice in this two-pair search.
  EXPECT_EQ(all_between("[1][22]", "[", "]", pieces, options), 1);
  EXPECT_EQ(pieces, (std::vector<Text>{"[(1)"}));
  EXPECT_EQ(pumped, 2);
}

TEST(TextHelpers, TrimSplitAndNumbers) {
  const Text full_width_space = Text::from_bytes("\xA1\xA1");
  // Trimming strips ASCII spaces and the full-width space at both ends but leaves tabs.
  // remove_spaces drops both kinds everywhere.
  EXPECT_EQ(trim(" " + full_width_space + "a b" + full_width_space + " "), "a b");
  EXPECT_EQ(trim("\tx\t"), "\tx\t");
  EXPECT_EQ(remove_spaces("a = 1;" + full_width_space + " b"), "a=1;b");

  // Empty pieces between separators and at the front are kept, a single trailing empty piece is
  // dropped, and empty input gives no pieces at all.
  EXPECT_EQ(split_text("a|b||c|", "|"), (std::vector<Text>{"a", "b", "", "c"}));
  EXPECT_EQ(split_text("|a", "|"), (std::vector<Text>{"", "a"}));
  EXPECT_TRUE(split_text("", "|").empty());
  // "\x81\x7C" is one character whose trail byte is "|": not a separator.
  EXPECT_EQ(split_text(Text::from_bytes("\x81\x7C|x"), "|"), (std::vector<Text>{Text::from_bytes("\x81\x7C"), "x"}));

  // Only leading digits, with an optional minus, are read; without them the result is 0.
  EXPECT_EQ(text_to_int("42abc"), 42);
  EXPECT_EQ(text_to_int("-7"), -7);
  EXPECT_EQ(text_to_int("x1"), 0);
  EXPECT_EQ(text_to_int(""), 0);

  EXPECT_TRUE(equal_ignore_case("Section", "SECTION"));
  EXPECT_FALSE(equal_ignore_case(Text::from_bytes("\x81\x41"), Text::from_bytes("\x81\x61")));  // trail bytes never fold
}

}  // namespace
}  // namespace quarrow::util
