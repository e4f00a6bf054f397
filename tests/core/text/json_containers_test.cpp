// Objects and arrays through JsonDoc: members in the order first set, a
// repeated name keeping its place and taking the last value, large objects
// searched through their hash index, containers read at their exact size and
// grown afterwards, and the nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/json_doc.h"
#include "text_testing.h"

namespace quarrow::util {
namespace {

// {"k0":0,"k1":1,…} with n members, then `tail` appended before the brace.
Text object_of(int n, const Text& tail = "") {
  Text out = "{";
  // A comma goes before every member but the first; object_of(2) gives {"k0":0,"k1":1}.
  for (int i = 0; i < n; ++i) out += Text::from_bytes(i ? ",\"k" : "\"k") + Text::number(i) + "\":" + Text::number(i);
  return out + tail + "}";
}

std::vector<Text> names_of(const JsonDoc& doc, const Text& path = "") {
  std::vector<Text> keys;
  // keys fills the vector with the names of the container at path, in document order.
  doc.keys(path, keys);
  return keys;
}

TEST(JsonContainers, RepeatedNamesKeepTheirFirstPlaceAndTakeTheLastValue) {
  struct Case {
    Text text, written;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":{"a":1},"a":2})", R"({"a":2})"},
      {R"({"a":{"b":1,"b":2},"b":3,"a":{"b":4}})", R"({"a":{"b":4},"b":3})"},
      {R"({"\u0061":1,'a':2})", R"({"a":2})"},
      {"{\"é\":1,\"\\u00e9\":2}"_t, "{\"é\":2}"_t},
      {"{\"中\":1,\"\\u4e2d\":2,\"z\":0}"_t, "{\"中\":2,\"z\":0}"_t},
      {R"({"":1,"":2})", R"({"":2})"},
      {R"([{"x":1,"x":2},{"x":3,"y":{"x":4}}])", R"([{"x":2},{"x":3,"y":{"x":4}}])"},
      {object_of(20, R"(,"k3":"again","k19":"last")"),
       R"({"k0":0,"k1":1,"k2":2,"k3":"again","k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,)"
       R"("k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k17":17,"k18":18,"k19":"last"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    JsonDoc doc;
    ASSERT_TRUE(doc.parse(c.text));
    // Writing back shows both the kept first place and the last value.
    EXPECT_EQ(doc.to_text(), c.written);
  }
}

TEST(JsonContainers, EveryMemberOfALargeObjectIsFound) {
  // Sizes on either side of 16 and far beyond it, so lookups are tried on small and large objects
  // alike.
  const int sizes[] = {15, 16, 17, 40, 1000};
  for (int n : sizes) {
    SCOPED_TRACE(n);
    // The same names one level down must not be taken for repeats above.
    JsonDoc doc;
    // The root holds k0 to k(n-1), then "inner" with the same names, then a repeated k1 and a wide
    // name, so it has n + 2 members.
    ASSERT_TRUE(doc.parse(object_of(n, ",\"inner\":" + object_of(n) + ",\"k1\":\"one\",\"中\":\"wide\""_t)));
    EXPECT_EQ(doc.count(), n + 2);
    const std::vector<Text> keys = names_of(doc);
    ASSERT_EQ(keys.size(), static_cast<size_t>(n + 2));
    for (int i = 0; i < n; ++i) {
      const Text key = "k" + Text::number(i);
      EXPECT_EQ(keys[i], key);
      // Only k1 differs, replaced by "one" at the root; the copy inside "inner" keeps its number.
      EXPECT_EQ(doc.get_text(key), i == 1 ? Text("one") : Text::number(i));
      EXPECT_EQ(doc.get_text("inner['" + key + "']"), Text::number(i));
    }
    EXPECT_EQ(keys[n], "inner");
    EXPECT_EQ(keys[n + 1], "中"_t);
    EXPECT_EQ(doc.get_text("['中']"_t), "wide");
    // The name one past the last, a bare prefix of every name, and "k00", which differs from "k0"
    // as text, all miss.
    EXPECT_EQ(doc.get_text("k" + Text::number(n)), "");
    EXPECT_EQ(doc.get_text("k"), "");
    EXPECT_EQ(doc.type_of("inner.k00"), JsonDoc::kNull);
  }
}

TEST(JsonContainers, MembersAddedAfterParsingAreFound) {
  const int sizes[] = {0, 10, 16, 17, 30};
  for (int n : sizes) {
    SCOPED_TRACE(n);
    JsonDoc doc;
    ASSERT_TRUE(doc.parse(object_of(n)));
    // The first n calls replace values in place; the 20 after them append new members.
    for (int i = 0; i < n + 20; ++i) doc.set_value("k" + Text::number(i), "v" + Text::number(i));
    doc.set_item(7, "seven");  // an object root takes the index as a name
    // n + 20 named members plus the one named "7".
    EXPECT_EQ(doc.count(), n + 21);
    const std::vector<Text> keys = names_of(doc);
    for (int i = 0; i < n + 20; ++i) {
      EXPECT_EQ(keys[i], "k" + Text::number(i));
      EXPECT_EQ(doc.get_text("k" + Text::number(i)), "v" + Text::number(i));
    }
    EXPECT_EQ(keys.back(), "7");
    EXPECT_EQ(doc.get_text("['7']"), "seven");
  }
}

TEST(JsonContainers, AHostileObjectOfManyMembers) {
  constexpr int kMembers = 100000;
  // Every name twice: the second round replaces the values and keeps the order.
  Text second_round;
  // Each piece starts with a comma, so the whole string can follow the first round inside
  // object_of.
  for (int i = 0; i < kMembers; ++i) second_round += ",\"k" + Text::number(i) + "\":\"x" + Text::number(i) + "\"";
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(object_of(kMembers, second_round)));
  EXPECT_EQ(doc.count(), kMembers);
  const std::vector<Text> keys = names_of(doc);
  ASSERT_EQ(keys.size(), static_cast<size_t>(kMembers));
  for (int i : {0, 1, 16, 17, 4242, kMembers - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys[i], "k" + Text::number(i));
    EXPECT_EQ(doc.get_text("k" + Text::number(i)), "x" + Text::number(i));
  }
  // Replacement keeps first places, which match the second round's order, so the written text is
  // that round without its leading comma.
  Text expected = "{" + second_round.substr(1) + "}";
  EXPECT_EQ(doc.to_text(), expected);

  // One name a hundred thousand times.
  Text same = "{";
  for (int i = 0; i < kMembers; ++i) same += Text::from_bytes(i ? ",\"a\":" : "\"a\":") + Text::number(i);
  ASSERT_TRUE(doc.parse(same + "}"));
  // All 100000 repeats collapse into one member holding the last value, 99999.
  EXPECT_EQ(doc.to_text(), "{\"a\":" + Text::number(kMembers - 1) + "}");
}

TEST(JsonContainers, AListingReadsBackEntryByEntry) {
  constexpr int kEntries = 2000;
  // Shaped like a listing answer of 2000 entries; each entry is read back through bracket and dot
  // paths, then the whole text must write back unchanged.
  Text text = R"({"zt":1,"info":"ok","text":[)";
  for (int i = 0; i < kEntries; ++i) {
    const Text n = Text::number(1000000 + i);
    text += Text::from_bytes(i ? R"(,{"icon":"zip","id":")" : R"({"icon":"zip","id":")") + n + R"(","name_all":"filler-)" + n +
            R"(.zip","name":"名)"_t + n + R"(.zip","size":"1.0 M","time":"2024-03-01","downs":"0","onof":"0","is_des":0})";
  }
  text += "]}";
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(text));
  EXPECT_EQ(doc.count("text"), kEntries);
  for (int i = 0; i < kEntries; ++i) {
    const Text n = Text::number(1000000 + i);
    const Text entry = "text[" + Text::number(i) + "]";
    ASSERT_EQ(doc.get_text(entry + "['name_all']"), "filler-" + n + ".zip");
    ASSERT_EQ(doc.get_text(entry + ".name"), "名"_t + n + ".zip");
    ASSERT_EQ(doc.get_text(entry + "['is_des']"), "0");
  }
  EXPECT_EQ(doc.to_text(), text);
}

TEST(JsonContainers, ParsedContainersGrowAndShrink) {
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(R"({"a":[1,2,3],"o":{"x":1},"e":[]})"));
  // After the push "a" is [1,2,3,"p"]; setting index 6 pads 4 and 5 with null; removing index 1
  // shifts the rest down, leaving six elements with "q" last.
  doc.push("p", "a");
  doc.set_value("a[6]", "q");  // holes read as null
  doc.push("{\"k\":[]}", "e", true);
  doc.set_value("o.y", "2");
  doc.remove_path("a[1]");
  EXPECT_EQ(doc.to_text(), R"({"a":[1,3,"p",null,null,"q"],"o":{"x":1,"y":"2"},"e":[{"k":[]}]})");
  EXPECT_EQ(doc.count("a"), 6);

  ASSERT_TRUE(doc.parse("[0,1,2,3]"));
  // [0,1,2,3] loses index 0, giving [1,2,3], then index 2, giving [1,2]; setting index 4 pads two
  // nulls before "v".
  doc.remove_item(0);
  doc.remove_item(2);
  doc.set_item(4, "v");
  doc.push("w");
  EXPECT_EQ(doc.to_text(), R"([1,2,null,null,"v","w"])");
}

TEST(JsonContainers, NestingUpToTheLimit) {
  // Wraps inner in `levels` copies of open and close.
  auto nest = [](int levels, const Text& open, const Text& inner, const Text& close) {
    Text out;
    for (int i = 0; i < levels; ++i) out += open;
    out += inner;
    for (int i = 0; i < levels; ++i) out += close;
    return out;
  };
  struct Case {
    const char* what;
    Text text;
    bool parses;
  };
  // Counting the root as level one, a value of any kind may sit at level 513 at most: 513 arrays
  // pass, a number inside 512 arrays passes, and one level more fails.
  const Case cases[] = {
      {"513 arrays", nest(512, "[", "[]", "]"), true},
      {"514 arrays", nest(513, "[", "[]", "]"), false},
      {"a number in 512 arrays", nest(512, "[", "1", "]"), true},
      {"a number in 513 arrays", nest(513, "[", "1", "]"), false},
      {"513 objects", nest(512, "{\"a\":", "{}", "}"), true},
      {"514 objects", nest(513, "{\"a\":", "{}", "}"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JsonDoc doc;
    EXPECT_EQ(doc.parse(c.text), c.parses);
    if (c.parses) {
      // Whatever parses must write back identically, deep nesting included.
      EXPECT_EQ(doc.to_text(), c.text);
    }
  }
}

}  // namespace
}  // namespace quarrow::util
