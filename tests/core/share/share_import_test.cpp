// Share import against quarrow-server: the folder listing, the header name of
// a direct URL, and every line kind as the parse turns it into candidates.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>

#include "core/net/http_client.h"
#include "core/share/share_import.h"
#include "share_support.h"
#include "core/text/json_doc.h"

namespace quarrow::testing {
namespace {

using share::FoundFile;

// Adds nothing to ShareTest; it only gives this file's tests their own fixture name.
class ShareImportTest : public ShareTest {};

TEST_F(ShareImportTest, FolderListingAsksTheEndpointWithThePageValues) {
  test::FolderInfo folder = server().create_folder(account(), "资料");
  share_file("a.txt", std::string(532, 'a'), {}, folder.id);
  share_file("图片.png", std::string(1536, 'b'), {}, folder.id);
  share_file("c.bin", "c", {}, folder.id);
  // Clears the log so the uploads made while setting up don't count toward the two requests
  // expected below.
  server().clear_request_log();

  util::JsonDoc doc;
  ASSERT_TRUE(doc.parse(share::list_share_folder(gbk(link_of(folder)), "")));
  ASSERT_EQ(doc.count("text"), 3);
  EXPECT_EQ(u8(doc.get_text("text[1]['name_all']")), "图片.png");
  // 1536 bytes is shown as 1536 / 1024 = "1.5 K".
  EXPECT_EQ(u8(doc.get_text("text[1].size")), "1.5 K");

  auto log = server().request_log(test::Host::share);
  // Exactly two requests: the GET of the folder's page, then the POST of the listing.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target, "/" + folder.key);
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[1].target, "/folderlist.php");
  for (const auto& r : log) EXPECT_EQ(r.header("User-Agent").value_or(""), std::string(net::kDiskHostHeader).substr(12));
  EXPECT_EQ(log[1].header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
  // The uid, t and k values change from run to run, so the pattern accepts any digits or hex for
  // them; pwd stays empty because no password was passed.
  const std::regex body("lx=2&fid=" + std::to_string(folder.id) +
                        "&uid=[0-9]+&pg=1&rep=0&t=[0-9]+&k=[0-9a-f]+&up=1&ls=1&pwd=");
  EXPECT_TRUE(std::regex_match(log[1].body, body)) << log[1].body;
}

// The password is percent-encoded, so "+", "&" and "%" reach the service as typed.
TEST_F(ShareImportTest, FolderPasswordTravelsEncoded) {
  test::FolderInfo folder = server().create_folder(account(), "加密");
  server().set_folder_password(folder.id, true, "x+y&z%2B");
  share_file("x.txt", "x", {}, folder.id);

  struct Case {
    std::string password, sent;
    int count;
  };
  // Only the stored password lists the file. Each of "+", "&" and "%" is encoded on its own, so
  // "%2B" goes out as "%252B". A wrong password and an empty one list nothing, yet each still
  // makes exactly one POST.
  const Case cases[] = {{"x+y&z%2B", "x%2By%26z%252B", 1}, {"x y&z+", "x%20y%26z%2B", 0}, {"", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    server().clear_request_log();
    util::JsonDoc doc;
    doc.parse(share::list_share_folder(gbk(link_of(folder)), gbk(c.password)));
    EXPECT_EQ(doc.count("text"), c.count);
    auto posts = share_requests("/folderlist.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].body.ends_with("&pwd=" + c.sent)) << posts[0].body;
  }
}

// A page that names no endpoint leaves every value empty; the listing request
// goes to the share host itself and finds no files there.
TEST_F(ShareImportTest, FolderPageWithoutEndpointStillAsksTheShareHost) {
  // One link names a folder the server doesn't know, the other points at a port with nothing
  // listening; both must still end in one POST to the share host's "/".
  const std::string links[] = {share_url() + "/bnosuchfolder",
                               "http://127.0.0.1:" + std::to_string(closed_port()) + "/b1"};
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    server().clear_request_log();
    util::JsonDoc doc;
    doc.parse(share::list_share_folder(gbk(link), gbk("口令")));
    EXPECT_EQ(doc.count("text"), 0);
    std::vector<test::LoggedRequest> posts;
    // Only the POSTs are kept, since the GET of the page may or may not reach the share host.
    for (auto& r : server().request_log(test::Host::share))
      if (r.method == "POST") posts.push_back(std::move(r));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].target, "/");
    EXPECT_EQ(posts[0].body, "lx=&fid=&uid=&pg=&rep=&t=&k=&up=&ls=&pwd=%E5%8F%A3%E4%BB%A4");  // UTF-8, encoded
  }
}

TEST_F(ShareImportTest, HeaderFileName) {
  test::FileInfo report = share_file("report.pdf", "%PDF");
  test::FileInfo chinese = share_file("年度报告.pdf", "%PDF");
  struct Case {
    std::string url, name;
  };
  // The scheme-less and empty URLs must give an empty name without a request, just as the
  // unreachable one does.
  const Case cases[] = {
      {direct_of(report), "report.pdf"},
      {direct_of(chinese), "年度报告.pdf"},
      {share_url() + "/pub/data.zip", ""},  // answered without Content-Disposition
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/a.zip", ""},
      {direct_of(report).substr(std::string("http://").size()), ""},  // no scheme: not opened at all
      {"", ""},
  };
  server().clear_request_log();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(u8(share::header_file_name(gbk(c.url))), c.name);
  }
  // Only the two links of shared files reach /dl/, one request each; the scheme-less copy of
  // report's link adds none.
  EXPECT_EQ(share_requests("/dl/").size(), 2u);
}

TEST_F(ShareImportTest, HeaderFileNameFollowsRedirectsAndLeavesTheBody) {
  // A 64 MiB sparse file: big enough that reading its body would show up in the byte count below.
  const uint64_t size = 64ull << 20;
  test::FileInfo big = server().create_generated_file(account(), "big.iso", size, test::Pattern::sparse);
  const std::string direct = direct_of(big);
  // The canned server answers every request with a 302 to the real direct link, so the name can
  // only come from the redirect's target.
  CannedServer redirect("HTTP/1.1 302 Found\r\nLocation: " + direct + "\r\nContent-Length: 0\r\n\r\n");
  server().reset_stats();
  server().clear_request_log();

  EXPECT_EQ(u8(share::header_file_name(gbk(redirect.url("/get?id=1")))), "big.iso");
  EXPECT_NE(redirect.request().find("GET /get?id=1 "), std::string::npos);
  auto gets = share_requests("/dl/");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].method, "GET");
  // Fewer than 32 MiB sent shows that the name came from the headers and that the body was left
  // unread.
  EXPECT_LT(server().stats().file_bytes_sent, size / 2);
}

// The candidates of a pasted text, as "解析" and quarrow-cli import see them.
TEST_F(ShareImportTest, DirectUrlNames) {
  test::FileInfo report = share_file("report.pdf", "%PDF-1.4");
  const std::string dl = direct_of(report);
  struct Case {
    std::string line, name, type, target;
  };
  const Case cases[] = {
      {dl, "report.pdf", ".pdf", dl.substr(share_url().size())},
      {share_url() + "/pub/data.tar.gz?sig=a/b", "data.tar.gz", ".gz", "/pub/data.tar.gz?sig=a/b"},
      {share_url() + "/pub/月报/", "月报", "", ""},
      {share_url() + "/pub/x.txt.ke", "x.txt", ".txt", "/pub/x.txt.ke"},  // smart ke on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    server().clear_request_log();
    // The true argument turns on smart ke, which is what strips ".ke" in the last case.
    std::vector<FoundFile> rows = share::parse_share_text(gbk(c.line), true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(u8(rows[0].name), c.name);
    EXPECT_EQ(u8(rows[0].type), c.type);
    // A direct URL is not asked for its size, so every row shows "未知".
    EXPECT_EQ(u8(rows[0].size), "未知");
    EXPECT_EQ(rows[0].link, "");
    EXPECT_EQ(rows[0].password, "");
    EXPECT_EQ(u8(rows[0].direct), c.line);
    auto log = server().request_log(test::Host::share);
    ASSERT_EQ(log.size(), 1u);  // one GET per direct URL
    // The folder-like URL has no expected target, so only its request count is checked.
    if (!c.target.empty()) {
      EXPECT_EQ(log[0].target, c.target);
    }
  }
}

// Naming a batch of direct URLs reads one byte of each file to the end of its
// answer, so the batch goes over the connection it opened first instead of one
// a URL. An empty file, which has no first byte, is asked for whole.
TEST_F(ShareImportTest, DirectUrlsOfABatchShareTheirConnections) {
  std::string pasted;
  std::vector<std::string> names;
  // File 0 is empty and the other 99 hold 100001 to 100099 bytes, so each has a first byte to
  // send.
  for (int i = 0; i < 100; ++i) {
    names.push_back("part" + std::to_string(i) + (i == 0 ? ".empty" : ".bin"));
    const test::FileInfo f = share_file(names.back(), i == 0 ? std::string() : std::string(100000 + i, 'p'));
    pasted += direct_of(f) + "\r\n";
  }
  server().reset_stats();
  server().clear_request_log();

  const std::vector<FoundFile> rows = share::parse_share_text(gbk(pasted), false);
  ASSERT_EQ(rows.size(), 100u);
  // Rows come back in the pasted order, each named after its own file.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(u8(rows[i].name), names[i]) << i;
  const test::Stats stats = server().stats();
  EXPECT_EQ(stats.share_requests, 101u) << "one a URL, two for the empty file";
  // 99 bytes: one for each non-empty file and none for the empty one.
  EXPECT_EQ(stats.file_bytes_sent, 99u) << "one byte of each file";
  EXPECT_LE(stats.share_connections, 1u) << "the connection of the links' resolving serves on";
  const auto gets = share_requests("/dl/");
  // Collects the connection id of every /dl/ request, to show that all of them went over the same
  // connection.
  std::set<uint64_t> connections;
  for (const test::LoggedRequest& r : gets) connections.insert(r.connection);
  EXPECT_EQ(connections.size(), 1u) << "101 requests";
  EXPECT_EQ(std::count_if(gets.begin(), gets.end(), [](const auto& r) { return r.header("Range") == "bytes=0-0"; }),
            100);
}

TEST_F(ShareImportTest, DirectUrlWithoutAnyNameGetsATimestampName) {
  // "a//" ends in an empty piece, so neither the path nor the header gives a name.
  std::vector<FoundFile> rows = share::parse_share_text(gbk(share_url() + "/pub/a//"), false);
  ASSERT_EQ(rows.size(), 1u);
  // The fallback is "未知文件" followed by the timestamp text, which has at least 13 digits.
  EXPECT_TRUE(std::regex_match(u8(rows[0].name), std::regex("未知文件[0-9]{13,}"))) << u8(rows[0].name);
  EXPECT_EQ(rows[0].type, "");
}

TEST_F(ShareImportTest, SingleFileLinksEachWithTheirOwnAnswer) {
  test::FileInfo open = share_file("first.txt", "one");
  test::FileInfo locked = share_file("second.bin", "two", "pw1");
  test::FileInfo wrong = share_file("third.bin", "three", "right");
  // The second link's password sits on the next line, with an empty line after it. The third link
  // has a wrong password on its own line. The last key exists nowhere.
  const std::string pasted = link_of(open) + "\n" + link_of(locked) + "\n密码:pw1\n\n" + link_of(wrong) +
                             "密码:bad\n" + share_url() + "/inosuchshare";
  server().clear_request_log();
  std::vector<FoundFile> rows = share::parse_share_text(gbk(pasted), false);
  // Four rows: the empty line gives no row, and each link gives one even when it fails.
  ASSERT_EQ(rows.size(), 4u);

  EXPECT_EQ(u8(rows[0].name), "first.txt");
  EXPECT_EQ(u8(rows[0].size), "3 B");
  EXPECT_EQ(u8(rows[0].link), link_of(open));
  EXPECT_EQ(rows[0].password, "");
  EXPECT_EQ(u8(rows[0].direct), direct_of(open));

  EXPECT_EQ(u8(rows[1].name), "second.bin");  // from its own answer, not the first row's
  EXPECT_EQ(u8(rows[1].type), ".bin");
  EXPECT_EQ(u8(rows[1].link), link_of(locked));
  EXPECT_EQ(u8(rows[1].password), "pw1");
  // The direct link carries the password that unlocked the share.
  EXPECT_EQ(u8(rows[1].direct), direct_of(locked, "pw1"));

  // Failures still give rows, with what was found.
  EXPECT_EQ(u8(rows[2].name), "密码不正确");
  EXPECT_EQ(u8(rows[2].password), "bad");
  EXPECT_EQ(rows[2].direct, "");
  // An unknown share gives a row whose name, size and direct link are all empty.
  EXPECT_EQ(rows[3].name, "");
  EXPECT_EQ(rows[3].size, "");
  EXPECT_EQ(rows[3].direct, "");
}

// "密码" with a full-width colon marks a password as the ASCII colon does, on
// the link's line or as a line of its own below it.
TEST_F(ShareImportTest, AFullWidthColonMarksAPassword) {
  test::FileInfo locked = share_file("locked.bin", "locked", "pw");
  // The full-width colon on the next line, the same on the link's line, and the ASCII colon on the
  // next line must all give the same row.
  const std::string pasted[] = {link_of(locked) + "\n密码：pw", link_of(locked) + " 密码：pw", link_of(locked) + "\n密码:pw"};
  for (const std::string& text : pasted) {
    SCOPED_TRACE(text);
    std::vector<FoundFile> rows = share::parse_share_text(gbk(text), false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(u8(rows[0].name), "locked.bin");
    EXPECT_EQ(u8(rows[0].link), link_of(locked));
    EXPECT_EQ(u8(rows[0].password), "pw");
    EXPECT_EQ(u8(rows[0].direct), direct_of(locked, "pw"));
    // ok() must hold for each form, since every one gives both a name and a direct link.
    EXPECT_TRUE(rows[0].ok());
  }
}

TEST_F(ShareImportTest, FolderLinkGivesARowPerFile) {
  test::FolderInfo folder = server().create_folder(account(), "三个文件");
  test::FileInfo a = share_file("a.txt", std::string(532, 'a'), {}, folder.id);
  // 3565158 / 1048576 is about 3.40, so the size reads "3.4 M". With smart ke on, ".ke" is
  // dropped, giving the name "b.mkv" and the type ".mkv".
  test::FileInfo b = server().create_generated_file(account(), "b.mkv.ke", 3565158, test::Pattern::sparse, folder.id);
  test::FileInfo c = share_file("c", std::string(2048, 'c'), {}, folder.id);
  // The password is set after the files are added, so the whole folder sits behind "8888".
  server().set_folder_password(folder.id, true, "8888");
  server().clear_request_log();

  std::vector<FoundFile> rows = share::parse_share_text(gbk(link_of(folder) + "密码:8888"), true);
  ASSERT_EQ(rows.size(), 3u);
  struct Want {
    const test::FileInfo& file;
    std::string name, type, size;
  };
  // 2048 bytes shows as "2.0 K", while 532 bytes stays in bytes. The file "c" has no dot, so its
  // type is empty.
  const Want wants[] = {{a, "a.txt", ".txt", "532 B"}, {b, "b.mkv", ".mkv", "3.4 M"}, {c, "c", "", "2.0 K"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(wants[i].name);
    EXPECT_EQ(u8(rows[i].name), wants[i].name);
    EXPECT_EQ(u8(rows[i].type), wants[i].type);
    EXPECT_EQ(u8(rows[i].size), wants[i].size);
    EXPECT_EQ(u8(rows[i].link), "http://" + share_url().substr(7) + "/" + wants[i].file.key);
    // The folder's password is not copied onto its entry rows.
    EXPECT_EQ(rows[i].password, "");
    EXPECT_EQ(u8(rows[i].direct), direct_of(wants[i].file));
  }
  auto posts = share_requests("/folderlist.php");
  ASSERT_EQ(posts.size(), 1u);  // only the first listing page
  // The password after the marker goes to the listing as pwd.
  EXPECT_TRUE(posts[0].body.ends_with("&pwd=8888"));
}

TEST_F(ShareImportTest, CancelledParseMakesNoFurtherRequests) {
  test::FileInfo first = share_file("one.txt", "1");
  test::FileInfo second = share_file("two.txt", "2");
  // The callback sets this flag, and the scope built on it stays in force for the whole parse
  // below.
  std::atomic<bool> cancel{false};
  net::CancelScope scope(&cancel);
  server().clear_request_log();
  int found = 0;
  share::parse_share_text(gbk(link_of(first) + "\n" + link_of(second)), false, [&](const FoundFile&) {
    ++found;
    cancel = true;  // as when the window is closed during the parse
  });
  // The parse stops once the first row has been reported, so the callback runs only once.
  EXPECT_EQ(found, 1);
  EXPECT_FALSE(share_requests("/" + first.key).empty());
  // The first link was fetched, but the second one was never requested at all.
  EXPECT_TRUE(share_requests("/" + second.key).empty());
}

}  // namespace
}  // namespace quarrow::testing
