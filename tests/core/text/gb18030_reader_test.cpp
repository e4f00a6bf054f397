/*
 * Checks that gb18030_char_at, which reads one character at a byte position, steps through text
 * exactly as gbk_to_utf16 converts it whole. read_all walks a text with it and rebuilds UTF-16;
 * each test compares that with the whole conversion, over chosen cases, every lead and second byte
 * pair, and a grid of four-byte forms.
 */
#include "core/text/gb18030_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/codepage.h"
#include "text_testing.h"

namespace quarrow::util {
namespace {

// The text read character by character, as UTF-16.
std::u16string read_all(const Text& text) {
  std::u16string out;
  // Each step must take at least one byte and stay inside the text, or the loop would stall or run
  // past the end; the two EXPECTs catch both.
  for (size_t pos = 0; pos < text.size();) {
    const Gb18030Char c = gb18030_char_at(text.view(), pos);
    EXPECT_GE(c.length, 1u);
    EXPECT_LE(pos + c.length, text.size());
    // A code point above the BMP becomes a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
    // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (c.code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c.code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c.code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c.code));
    }
    pos += c.length;
  }
  return out;
}

Text bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return Text::from_bytes(out);
}

TEST(Gb18030Reader, ReadsCharactersAsTheWholeConversionDoes) {
  struct Case {
    const char* what;
    Text text;
    std::u16string units;
  };
  // A byte that starts nothing, or a lead whose trail or four-byte tail is invalid or missing,
  // reads as "?", and reading resumes at the next byte, so a following quote or digit keeps its
  // own meaning.
  const Case cases[] = {
      {"ASCII", "a\"\\", u"a\"\\"},
      {"two-byte", "中文"_t, u"中文"},
      {"trail byte 0x5C is part of the character", bytes({0x81, 0x5C, '"'}), gbk_to_utf16(bytes({0x81, 0x5C})) + u"\""},
      {"four-byte, outside the BMP", "😀"_t, u"😀"},
      {"four-byte in the BMP", "\u00A0\u2028"_t, u"\u00A0\u2028"},
      {"0x80 and 0xFF start nothing", bytes({0x80, 'a', 0xFF}), u"?a?"},
      {"a lead byte before a quote", bytes({'x', 0xD6, '"'}), u"x?\""},
      {"a lead byte at the end", bytes({'x', 0xD6}), u"x?"},
      {"a four-byte start cut short", bytes({0x81, 0x30, 0x81}), u"?0?"},
      {"a four-byte start before a quote", bytes({0x81, 0x30, 0x22, 0x30}), u"?0\"0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_all(c.text), c.units);
    EXPECT_EQ(read_all(c.text), gbk_to_utf16(c.text));
  }
}

TEST(Gb18030Reader, AgreesWithTheWholeConversionOnEveryTwoBytePair) {
  int mismatches = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 0; second <= 0xFF; ++second) {
      // The trailing quote shows whether a bad pair swallows the byte after it.
      const Text text = bytes({lead, second, '"'});
      if (read_all(text) == gbk_to_utf16(text)) continue;
      // Only the first five of up to 32768 pairs are reported, keeping failure output short.
      if (++mismatches <= 5) ADD_FAILURE() << std::hex << lead << " " << second;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Gb18030Reader, AgreesWithTheWholeConversionOnFourByteForms) {
  // Third and fourth bytes mix values inside the four-byte ranges with quote, backslash and other
  // values outside them.
  const int thirds[] = {0x81, 0x8F, 0xA0, 0xD3, 0xFE, 0x22, 0x5C, 0x7F, 0x30};
  const int fourths[] = {0x30, 0x35, 0x39, 0x22, 0x5C, 0x81};
  int mismatches = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int second = 0x30; second <= 0x39; ++second) {
      for (int third : thirds) {
        for (int fourth : fourths) {
          const Text text = bytes({lead, second, third, fourth, '\\'});
          if (read_all(text) == gbk_to_utf16(text)) continue;
          if (++mismatches <= 5) ADD_FAILURE() << std::hex << lead << " " << second << " " << third << " " << fourth;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace quarrow::util
