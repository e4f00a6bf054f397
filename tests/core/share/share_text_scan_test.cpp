// Share texts as people send them, and the links and passwords each must give:
// the program's own share texts, labels, brackets, punctuation, passwords in
// every form, several links in a paragraph, duplicates, direct URLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/share/share_text_scan.h"
#include "core/text/codepage.h"
#include "text_testing.h"

namespace quarrow::share {
namespace {

std::string u8(const Text& t) { return util::gbk_to_utf8(t); }
Text gbk(const std::string& s) { return util::utf8_to_gbk_whole(s); }

constexpr LineKind F = LineKind::single_file;
constexpr LineKind B = LineKind::folder;
constexpr LineKind D = LineKind::direct;

struct Want {
  LineKind kind;
  std::string link, password;
  bool operator==(const Want&) const = default;
};

void PrintTo(const Want& w, std::ostream* out) {
  *out << (w.kind == F ? "file " : w.kind == B ? "folder " : "direct ") << w.link << " [" << w.password << "]";
}

const std::string host = "https://share.quarrow.com";
const std::string file = host + "/iab12";
const std::string file2 = host + "/icd34";
const std::string folder = host + "/b0x1";

struct Case {
  std::string text;
  std::vector<Want> links;
  std::string share_host = host;
};

const Case cases[] = {
    // The program's own share texts: the disk's share dialog (file, folder),
    // the password dialog, the runner's copy of a dead link, "复制文件外链".
    {file, {{F, file, ""}}},
    {file + "\r\n密码:1234", {{F, file, "1234"}}},
    {folder, {{B, folder, ""}}},
    {"外链:" + folder + "\r\n密码:9999", {{B, folder, "9999"}}},
    {"外链:" + folder + "\n密码:9999", {{B, folder, "9999"}}},
    {"链接:" + file + "\r\n密码:pw", {{F, file, "pw"}}},
    {file + "密码:pw", {{F, file, "pw"}}},
    // Read as always: the blank before the marker stays, the password is taken whole.
    {file + " 密码:k9", {{F, file + " ", "k9"}}},
    {file + "密码: 12 ", {{F, file, " 12 "}}},
    // Labels, brackets and trailing punctuation are not part of the link.
    {"链接：" + file + " 提取码：abcd", {{F, file, "abcd"}}},
    {"链接: " + file + " 提取码: abcd 复制这段内容后打开Quarrow盘", {{F, file, "abcd"}}},
    {"Link: " + file + " Password: abcd", {{F, file, "abcd"}}},
    {"看看这个 " + file + "。", {{F, file, ""}}},
    {"（" + file + "）", {{F, file, ""}}},
    {"「" + folder + "」", {{B, folder, ""}}},
    {"【" + file + "】密码：1234", {{F, file, "1234"}}},
    {file + " (提取码: abcd)", {{F, file, "abcd"}}},
    {"链接：" + file + "，密码：abcd。", {{F, file, "abcd"}}},
    {"Https://Share.Quarrow.com/iAB12!", {{F, "Https://Share.Quarrow.com/iAB12", ""}}},
    // Passwords: full-width colon, a blank, on the next line, before the link.
    {file + "\n密码：abcd", {{F, file, "abcd"}}},
    {file + " 密码：abcd", {{F, file, "abcd"}}},
    {file + " 访问码 abcd", {{F, file, "abcd"}}},
    // A password may hold any printable ASCII character: all of it is kept.
    {file + " 密码:ab,cd(1)'x", {{F, file + " ", "ab,cd(1)'x"}}},
    {"外链:" + folder + "\r\n密码:p;w[2]{3}<4>", {{B, folder, "p;w[2]{3}<4>"}}},
    {"链接：" + file + "\n提取码：a.b!c，请查收", {{F, file, "a.b!c"}}},
    {file + " (提取码: ab(c))", {{F, file, "ab(c)"}}},
    {file + " 提取码: \"abcd\"", {{F, file, "abcd"}}},
    {file + "\n提取码 abcd", {{F, file, "abcd"}}},
    {"提取码：abcd " + file, {{F, file, "abcd"}}},
    {"张三分享了文件给你：\n链接：" + file + "\n提取码：abcd\n--来自Quarrow盘的分享", {{F, file, "abcd"}}},
    {"密码不正确 " + file, {{F, file, ""}}},  // a word, not a password
    {file + " 密码：口令", {{F, file, "口令"}}},
    // Without a scheme: the share host's is taken.
    {"share.quarrow.com/iab12 密码:1234", {{F, file, "1234"}}},
    {"quarrow.com/b0x1", {{B, "https://quarrow.com/b0x1", ""}}},
    {"www.QUARROW.com/IAB12", {{F, "https://www.QUARROW.com/IAB12", ""}}},
    // Several links, each with its own password; duplicates once.
    {"文件一 " + file + " 密码:11 文件二 " + file2 + " 密码:22", {{F, file, "11"}, {F, file2, "22"}}},
    {"(" + file + "), " + file2 + ".", {{F, file, ""}, {F, file2, ""}}},
    {file + " " + folder + "\n密码:9", {{F, file, ""}, {B, folder, "9"}}},
    {file + "\n" + file + "\n" + file, {{F, file, ""}}},
    {file + "\n" + "share.quarrow.com/iab12 密码:1", {{F, file, "1"}}},
    // Direct URLs; another site's links are direct URLs too.
    {"https://example.com/files/report.pdf", {{D, "https://example.com/files/report.pdf", ""}}},
    {"下载：https://example.com/a.zip。", {{D, "https://example.com/a.zip", ""}}},
    {"直链(https://example.com/dl?id=1&name=a_(1).zip)", {{D, "https://example.com/dl?id=1&name=a_(1).zip", ""}}},
    {"http://127.0.0.1:8080/pub/月报/", {{D, "http://127.0.0.1:8080/pub/月报/", ""}}},
    {"https://example.com/a.zip密码:1", {{D, "https://example.com/a.zip", ""}}},
    {host + "/dl/abc_def", {{D, host + "/dl/abc_def", ""}}},
    {"https://share.quarrow.cn/iab12", {{D, "https://share.quarrow.cn/iab12", ""}}},
    {"https://notquarrow.com/iab12", {{D, "https://notquarrow.com/iab12", ""}}},
    {file + " https://example.com/a.zip", {{F, file, ""}, {D, "https://example.com/a.zip", ""}}},
    // A line that is one address without "http(s)://" is a direct URL as written; words are not.
    {"example.com/a.zip", {{D, "example.com/a.zip", ""}}},
    {"example.com/测试 文件.zip", {}},  // blanks: words, not an address
    {"example.com/测试.zip", {{D, "example.com/测试.zip", ""}}},
    {"文件/测试.zip", {}},
    {"ftp://example.com/a.zip", {{D, "ftp://example.com/a.zip", ""}}},
    {"提取码：abcd", {}},
    {"hello", {}},
    // A share host with a port: another port is another site.
    {"外链:http://127.0.0.1:41234/bKEY\r\n密码:88", {{B, "http://127.0.0.1:41234/bKEY", "88"}}, "http://127.0.0.1:41234"},
    {"127.0.0.1:41234/iKEY", {{F, "http://127.0.0.1:41234/iKEY", ""}}, "http://127.0.0.1:41234"},
    {"http://127.0.0.1:9/iKEY", {{D, "http://127.0.0.1:9/iKEY", ""}}, "http://127.0.0.1:41234"},
    // Nothing to take.
    {"", {}},
    {"你好，这里没有链接", {}},
    {"密码:1234", {}},
};

TEST(ScanShareText, EachTextGivesItsLinksAndPasswords) {
  static_assert(std::size(cases) >= 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Want> got;
    for (const ScannedLink& l : scan_share_text(gbk(c.text), Text::from_bytes(c.share_host)))
      got.push_back({l.kind, u8(l.link), u8(l.password)});
    EXPECT_EQ(got, c.links);
  }
}

// Bytes of a double-byte character that happen to read as ASCII never start
// or end a link, and characters cut at the end of the text are left alone.
TEST(ScanShareText, DoubleByteCharactersAreNeverSplit) {
  const Text host = "https://share.quarrow.com";
  struct Bytes {
    std::string text;
    std::vector<std::string> links;
  };
  const Bytes cases[] = {
      // AA 68 is one character: its "h" does not make "http://".
      {"\xAA\x68ttp://share.quarrow.com/iab12", {"https://share.quarrow.com/iab12"}},
      // AA 5D is one character: its "]" is no bracket to drop.
      {"https://example.com/a\xAA\x5D", {"https://example.com/a\xAA\x5D"}},
      {"https://share.quarrow.com/iab12\xD6", {"https://share.quarrow.com/iab12"}},
      {"\x81\x30", {}},
      {"\xAA", {}},
      {"https://", {}},
  };
  for (const Bytes& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> got;
    for (const ScannedLink& l : scan_share_text(Text::from_bytes(c.text), host)) got.push_back(l.link.bytes());
    EXPECT_EQ(got, c.links);
  }
}

TEST(HoldsShareLink, OnlyTheShareHostsFileAndFolderLinks) {
  const Text host = "https://share.quarrow.com";
  struct Check {
    std::string text;
    bool holds;
  };
  const Check checks[] = {
      {"链接：https://share.quarrow.com/iab12 提取码：abcd", true},
      {"quarrow.com/b0x1", true},
      {"外链:https://share.quarrow.com/b0x1\r\n密码:9999", true},
      {"https://example.com/a.zip", false},
      {"https://share.quarrow.com/dl/abc", false},
      {"https://notquarrow.com/iab12", false},
      {"随便一段文字", false},
      {"", false},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(holds_share_link(gbk(c.text), host), c.holds);
  }
}

}  // namespace
}  // namespace quarrow::share
