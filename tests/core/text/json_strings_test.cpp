// Strings through JsonDoc: one byte per unit while every unit is below 0x100,
// two bytes otherwise, in place up to 14 bytes and allocated beyond; escapes,
// surrogates and GB18030 characters of every length read and written back.
#include <gtest/gtest.h>

#include <string>

#include "core/text/codepage.h"
#include "core/text/json_doc.h"
#include "text_testing.h"

namespace quarrow::util {
namespace {

// {"s": <json>}: what get_text and to_text give.
struct StringCase {
  const char* what;
  Text json;      // the string as written in the text
  Text text;      // get_text("s")
  Text written;   // the string as to_text writes it
};

void check(const StringCase& c) {
  SCOPED_TRACE(c.what);
  JsonDoc doc;
  ASSERT_TRUE(doc.parse("{\"s\":" + c.json + "}"));
  EXPECT_EQ(doc.type_of("s"), JsonDoc::kString);
  EXPECT_EQ(doc.get_text("s"), c.text);
  EXPECT_EQ(doc.get_text("s", true), c.written);
  EXPECT_EQ(doc.to_text(), "{\"s\":" + c.written + "}");
  JsonDoc again;  // what to_text wrote reads back as the same string
  ASSERT_TRUE(again.parse(doc.to_text()));
  EXPECT_EQ(again.get_text("s"), c.text);
}

TEST(JsonStrings, OneByteAndTwoByteForms) {
  const Text filler14 = Text::filled(14, 'x'), filler15 = Text::filled(15, 'x');
  const StringCase cases[] = {
      {"empty", "\"\"", "", "\"\""},
      {"ASCII", "\"filler-0000001.zip\"", "filler-0000001.zip", "\"filler-0000001.zip\""},
      {"14 units, in place", "\"" + filler14 + "\"", filler14, "\"" + filler14 + "\""},
      {"15 units, allocated", "\"" + filler15 + "\"", filler15, "\"" + filler15 + "\""},
      {"Latin-1 escaped", "\"caf\\u00e9\"", "café"_t, "\"café\""_t},
      {"Latin-1 raw (GB18030 bytes)", "\"café\""_t, "café"_t, "\"café\""_t},
      {"Latin-1 at the top of the one-byte form", "\"\\u00ff\\u00fe\"", "ÿþ"_t, "\"ÿþ\""_t},
      {"just above it", "\"\\u0100\"", "Ā"_t, "\"Ā\""_t},
      {"one wide unit after a long one-byte start", "\"" + filler15 + "中\""_t, filler15 + "中"_t,
       "\"" + filler15 + "中\""_t},
      {"7 wide units, in place", "\"一二三四五六七\""_t, "一二三四五六七"_t, "\"一二三四五六七\""_t},
      {"8 wide units, allocated", "\"一二三四五六七八\""_t, "一二三四五六七八"_t, "\"一二三四五六七八\""_t},
      {"wide, then units below 0x100", "\"中\\u00e9a\\u0001\""_t, "中éa\x01"_t, "\"中éa\\u0001\""_t},
      {"escaped units of the one-byte form", "\"\\u0080\\u009f\\u00ad\\u007f\"",
       utf16_to_gbk(u"\u0080\u009f\u00ad\u007f"), "\"\\u0080\\u009f\\u00ad\\u007f\""},
      {"escaped wide units", "\"\\u0600\\u200d\\u2029\\u206f\\ufeff\\ufff0\"",
       utf16_to_gbk(u"\u0600\u200d\u2029\u206f\ufeff\ufff0"),
       "\"\\u0600\\u200d\\u2029\\u206f\\ufeff\\ufff0\""},
      {"NUL", "\"a\\u0000b\"", Text::from_bytes(std::string("a\0b", 3)), "\"a\\u0000b\""},
  };
  for (const auto& c : cases) check(c);
}

TEST(JsonStrings, EscapesAsAScriptReadsThem) {
  const StringCase cases[] = {
      {"two-character escapes", R"("\b\f\n\r\t\v")", "\b\f\n\r\t\v", R"("\b\f\n\r\t\u000b")"},
      {"quotes, slash, backslash", R"("\"\'\/\\")", "\"'/\\", R"("\"'/\\")"},
      {"unknown escapes keep the character", R"("\x41\0\q")", "x410q", R"("x410q")"},
      {"upper-case hex", R"("\u4E2D\u00C9")", "中É"_t, "\"中É\""_t},
      {"single quotes", R"('it"s')", "it\"s", R"("it\"s")"},
      {"raw control characters", "\"a\tb\x01\"", "a\tb\x01", R"("a\tb\u0001")"},
      {"an escaped GB18030 character", "\"\\中\""_t, "中"_t, "\"中\""_t},
  };
  for (const auto& c : cases) check(c);

  const Text bad[] = {R"({"s":"\u12"})", R"({"s":"\u12zz"})", R"({"s":"abc)", R"({"s":"abc\)", R"({"s":"\u00"})"};
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    JsonDoc doc;
    EXPECT_FALSE(doc.parse(text));
  }
}

TEST(JsonStrings, SurrogatesStayUnitsAndLoneOnesWriteAsQuestionMarks) {
  const StringCase cases[] = {
      {"an escaped pair", R"("\ud83d\ude00")", "😀"_t, "\"😀\""_t},
      {"a raw four-byte character", "\"😀 ok\""_t, "😀 ok"_t, "\"😀 ok\""_t},
      {"an escaped pair in a one-byte start", R"("abc\ud83d\ude00")", "abc😀"_t, "\"abc😀\""_t},
      {"a lone high surrogate", R"("a\ud800b")", "a?b", "\"a?b\""},
      {"a lone low surrogate", R"("\udc00")", "?", "\"?\""},
      {"reversed", R"("\ude00\ud83d")", "??", "\"??\""},
      {"split by an escape", R"("\ud83d\n\ude00")", "?\n?", "\"?\\n?\""},
      {"a high surrogate before a raw pair", "\"\\ud83d😀\""_t, "?😀"_t, "\"?😀\""_t},
  };
  for (const auto& c : cases) check(c);

  // Units count as a script counts them: a pair is two elements of an array's text.
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"\ud800":1,"a":["\ud83d","\ude00"]})"));
  std::vector<Text> keys;
  EXPECT_EQ(doc.keys("", keys), 2);
  EXPECT_EQ(keys, (std::vector<Text>{"?", "a"}));
  EXPECT_EQ(doc.get_text("a"), "?,?");  // joined with a comma between: never a pair
}

TEST(JsonStrings, GB18030CharactersWithTrailBytesThatLookLikeJson) {
  // 0x5C ("\") and 0x7D ("}") as second bytes of two-byte characters; lead
  // bytes with no valid trail read as "?" like the rest of the text functions.
  const Text backslash_trail = Text::from_bytes("\x81\x5C");
  const Text brace_trail = Text::from_bytes("\xB0\x7D");
  const StringCase cases[] = {
      {"trail 0x5C before the closing quote", "\"" + backslash_trail + "\"", backslash_trail,
       "\"" + backslash_trail + "\""},
      {"trail 0x5C before an escaped quote", "\"" + backslash_trail + "\\\"x\"", backslash_trail + "\"x",
       "\"" + backslash_trail + "\\\"x\""},
      {"trail 0x7D", "\"" + brace_trail + "}\"", brace_trail + "}", "\"" + brace_trail + "}\""},
      {"a lead byte before the quote", "\"x" + Text::from_bytes("\xD6") + "\"", "x?", "\"x?\""},
      {"0x80 and 0xFF", "\"" + Text::from_bytes("\x80" "a" "\xFF") + "\"", "?a?", "\"?a?\""},
      {"a four-byte start cut by the quote", "\"" + Text::from_bytes("\x81\x30") + "\"", "?0", "\"?0\""},
  };
  for (const auto& c : cases) check(c);

  // Spaces a script skips, written in four bytes; an ideographic space is not one.
  const struct {
    Text text;
    bool parses;
  } spaces[] = {
      {"\u00A0{\"a\":1}\uFEFF"_t, true},
      {"[1,\u2028\u20292]"_t, true},
      {"\u3000{}"_t, false},
      {"[1" + Text::from_bytes("\x81") + "]", false},
  };
  for (const auto& s : spaces) {
    SCOPED_TRACE(s.text);
    JsonDoc doc;
    EXPECT_EQ(doc.parse(s.text), s.parses);
  }
}

TEST(JsonStrings, StringsChangeFormWhenReplaced) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"s":"short","t":[]})"));
  const Text values[] = {"中"_t, Text::filled(40, 'y'), "é"_t, "", "长长长长长长长长长长长长长长长长长"_t, "x"};
  for (const auto& v : values) {
    SCOPED_TRACE(v);
    doc.set_string("s", v);
    doc.push(v, "t");
    EXPECT_EQ(doc.get_text("s"), v);
    EXPECT_EQ(doc.get_json("s"), "\"" + v + "\"");
  }
  EXPECT_EQ(doc.count("t"), 6);
  EXPECT_EQ(doc.get_item_text(4, "t"), "长长长长长长长长长长长长长长长长长"_t);
  EXPECT_EQ(doc.get_number("s"), 0);
  doc.set_value("n", "12.5");
  EXPECT_EQ(doc.get_number("n"), 12.5);
  doc.set_value("nul", "1\\u00002");  // a script's number text ends at the NUL
  EXPECT_EQ(doc.get_number("nul"), 1);
}

}  // namespace
}  // namespace quarrow::util
