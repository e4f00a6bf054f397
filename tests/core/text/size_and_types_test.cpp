/*
 * Table tests of the byte-count formatter and parser and of the extension and icon lookups. Each
 * table pairs an input with its exact result, and SCOPED_TRACE or the streamed text names the
 * input of any failing row.
 */
#include <gtest/gtest.h>

#include "core/text/codepage.h"
#include "core/text/file_types.h"
#include "core/text/size_text.h"
#include "text_testing.h"

namespace quarrow::util {
namespace {

TEST(SizeText, Cases) {
  struct Case {
    int64_t bytes;
    Text expected;
  };
  // Below 1024 the count prints as whole bytes with its sign; above that it is divided by 1024 per
  // unit and shown with one decimal, so 1152 / 1024 = 1.125 gives 1.1 KB. INT64_MAX is just under
  // 2^63 = 8 × 1024^6, hence 8.0 EB.
  const Case cases[] = {
      {0, "0 B"},
      {-5, "-5 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1152, "1.1 KB"},
      {1536, "1.5 KB"},
      {1075, "1.0 KB"},              // 1.0498: the tenths half up, not the hundredths
      {1126, "1.1 KB"},              // 1.0996
      {300032, "293.0 KB"},
      {1048524, "1023.9 KB"},
      {1048525, "1.0 MB"},           // 1023.95 KB would read 1024.0 KB: the next unit
      {1048575, "1.0 MB"},
      {1500000, "1.4 MB"},
      {1073741824, "1.0 GB"},
      {5368709120, "5.0 GB"},
      {1099511627776, "1.0 TB"},
      {1125899906842624, "1.0 PB"},
      {INT64_MAX, "8.0 EB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(size_text(c.bytes), c.expected);
  }
}

TEST(ParseSizeText, TheServiceAndTheProgramsOwnFormsReadAsBytes) {
  struct Case {
    const char* text;
    int64_t bytes;
  };
  // A unit letter multiplies by 1024 per step and the product is rounded, so 1.2 × 1024 = 1228.8
  // gives 1229. Malformed text, a number without a leading digit, and a value past the int64 range
  // all give -1.
  const Case cases[] = {
      {"532 B", 532},        {"1.2 K", 1229},      {"3.4 M", 3565158}, {"2.0 G", 2147483648},
      {"10.5 MB", 11010048}, {"1.13 KB", 1157},    {" 7 ", 7},         {"0.5T", 549755813888},
      {"kb", -1},            {"", -1},             {"1.2.3 K", -1},    {"12 X", -1},
      {".5 K", -1},          {"99999999999 T", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_size_text(Text::from_bytes(c.text)), c.bytes) << c.text;
}

TEST(FileExtension, Cases) {
  struct Case {
    Text name, expected;
  };
  // The extension starts at the last dot after the last / or \, keeps its case, and is empty when
  // the text after that dot holds a space.
  const Case cases[] = {
      {"a.tar.gz", ".gz"}, {"my file.tar gz", ""}, {"dir.x/name", ""}, {"dir.x\\name", ""},
      {"a.", "."},         {"photo.JPG", ".JPG"},  {"noext", ""},      {"报告.pdf"_t, ".pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_extension(c.name), c.expected);
  }
}

TEST(FileTypeIcon, Cases) {
  struct Case {
    Text name;
    int icon;
  };
  // Matching ignores case. A trailing .ke is looked through to the extension before it, while a
  // bare .ke, no extension or an unlisted one such as .ip gives 20.
  const Case cases[] = {
      {"a.RAR", 1},    {"a.tar.gz", 1},  {"setup.exe", 2}, {"p.jpeg", 3},  {"clip.mpeg", 4}, {"song.mp3", 5},
      {"song.wav", 20}, {"n.txt", 6},    {"c.ini", 7},     {"d.docx", 8},  {"s.pptx", 9},    {"t.xlsx", 12},
      {"b.rar.ke", 1}, {"x.ke", 20},     {"A.KE", 20},     {"noext", 20},  {"m.ec", 22},     {"m.e", 23},
      {"x.z", 1},      {"x.ip", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_type_icon(c.name), c.icon);
  }
}

}  // namespace
}  // namespace quarrow::util
