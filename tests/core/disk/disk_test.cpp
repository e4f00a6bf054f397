/*
 * End-to-end checks of the disk service client against the test server that `E2eTest` provides:
 * log-in and cookie checks, stored credentials, the exact bodies, cookies and headers of the task
 * requests to /doupload.php, and folder listings. A file list is read page by page with task=5 and
 * `pg`, either one page after another or with pages asked for ahead. Tests compare the two ways of
 * listing and count pages and connections in the server's request log. Answers injected with
 * `add_fault` (a repeated page, an HTML or error page, an expired session, a delay) exercise how a
 * listing ends, reported as `PagesEnd`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/text/size_text.h"
#include "core/disk/disk_ops.h"
#include "core/disk/listing.h"
#include "e2e_fixture.h"
#include "download_support.h"
#include "core/config/config_store.h"
#include "core/config/scramble.h"
#include "core/session/session.h"
#include "core/text/codepage.h"
#include "core/text/json_doc.h"
#include "core/text/text_codec.h"

namespace quarrow::testing {
namespace {

using util::JsonDoc;

// The helpers read the server's request log for the disk host, so they see only what the client
// sent there since the log was last cleared.
class DiskTest : public E2eTest {
 protected:
  // The bodies of the task requests in the log, in order.
  std::vector<std::string> task_bodies() {
    std::vector<std::string> bodies;
    // Only requests to /doupload.php are kept, which leaves out the log-in request and anything
    // sent to other targets.
    for (const auto& r : server().request_log(test::Host::disk))
      if (r.target == "/doupload.php") bodies.push_back(r.body);
    return bodies;
  }
  // The pages of the file list asked for, in page order.
  std::vector<int> pages_asked() {
    std::vector<int> pages;
    for (const std::string& body : task_bodies())
      if (body.rfind("task=5&", 0) == 0) pages.push_back(std::stoi(body.substr(body.find("&pg=") + 4)));
    std::sort(pages.begin(), pages.end());
    return pages;
  }
  // Pages 1 to `end` (the page that ends the listing) were asked for once
  // each, and beyond it only the few asked for ahead.
  void expect_pages_through(int end) {
    const std::vector<int> pages = pages_asked();
    ASSERT_GE(pages.size(), static_cast<size_t>(end));
    // Once sorted, `pages[i] == i + 1` at every index means no page was skipped or asked for
    // twice.
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], static_cast<int>(i) + 1) << "each page once";
    // At most `kFilePagesAhead - 1` pages past the ending page are allowed. For example, with
    // `end` 4 and 3 pages ahead, the log may hold 4 to 6 pages.
    EXPECT_LT(pages.size(), static_cast<size_t>(end + disk::kFilePagesAhead));
  }
  static std::string utf8(const Text& text) { return util::gbk_to_utf8(text); }
  static Text gbk(const std::string& text) { return util::utf8_to_gbk(text); }
};

// Each case sends one log-in and compares the service's message; in the first case the account
// name is added after the welcome text.
TEST_F(DiskTest, LogInResults) {
  std::string account;
  new_user("login", &account, "right-pass");
  struct Case {
    std::string account, password;
    Text message;
  };
  const Case cases[] = {
      {account, "right-pass", "登录成功，欢迎您回来："_t + as_text(account)},
      {"nobody-registered", "x", "该用户名未注册。"_t},
      {account, "wrong-pass", "用户密码不正确，长度请在6-20位之间。"_t},
      {"", "", "用户名或密码错误。"_t},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account + "/" + c.password);
    // A stale cookie is set before each try, so the equality below shows that the answer's cookies
    // replaced it.
    state::set_cookie_text("stale=1");
    session::LoginResult result = session::log_in(gbk(c.account), gbk(c.password));
    EXPECT_EQ(result.message, c.message);
    // The cookies the answer set replace the log-in cookie, also on failure.
    EXPECT_NE(result.cookies.find("PHPSESSID="), std::string::npos);
    EXPECT_EQ(state::cookie_text(), result.cookies);
  }

  // Nothing listens on `closed_port()`, so the connection fails and `log_in` gives its own
  // no-connection message instead of a service answer.
  net::set_endpoints("http://127.0.0.1:" + Text::number(closed_port()), as_text(share_url()));
  EXPECT_EQ(session::log_in("a", "b").message, "无法连接服务器，请检查网络后重试。"_t);
}

// Reserved characters are percent-encoded: & as %26, = as %3D, + as %2B, % as %25 and space as
// %20. The account goes in as GBK, yet 中 reaches the body as its UTF-8 bytes %E4%B8%AD.
TEST_F(DiskTest, TypedValuesReachTheServiceAsTyped) {
  const std::string account = "a&b=c+d%e 中";
  server().create_account(account, "p&w=1+2%3");
  session::LoginResult result = session::log_in(gbk(account), "p&w=1+2%3");
  EXPECT_TRUE(session::login_succeeded(result)) << utf8(result.message);
  auto log = server().request_log(test::Host::disk);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().body,
            "action=login&task=login&ref=%2Fmydisk.php&formhash=3e9b7c42&username=a%26b%3Dc%2Bd%25e%20%E4%B8%AD"
            "&password=p%26w%3D1%2B2%253");
}

TEST_F(DiskTest, RememberAndForgetTheLogIn) {
  // With the flag set, the flag, the account and the scrambled password and cookie are all stored,
  // and the account becomes the session's.
  session::remember_login("demo", "secret", "sid=1", true);
  EXPECT_EQ(config::config_read("配置"_t, "记住密码"_t), "真"_t);
  EXPECT_EQ(config::config_read("配置"_t, "账号"_t), "demo");
  EXPECT_EQ(config::unscramble_text(config::config_read("配置"_t, "密码"_t)), "secret");
  EXPECT_EQ(config::unscramble_text(config::config_read("配置"_t, "ck")), "sid=1");
  EXPECT_EQ(state::account_name(), "demo");

  // With the flag cleared, the password key is left holding an empty text (the "absent" default is
  // not returned), while the cookie key is gone altogether.
  session::remember_login("demo", "secret", "sid=2", false);
  EXPECT_EQ(config::config_read("配置"_t, "记住密码"_t), "假"_t);
  EXPECT_EQ(config::config_read("配置"_t, "密码"_t, "absent"), "");
  EXPECT_EQ(config::config_read("配置"_t, "ck", "absent"), "absent");
}

// `check_cookie` has three outcomes: a live session, an answer that refuses the cookie (`answered`
// but not succeeded), and no answer at all.
TEST_F(DiskTest, CookieCheck) {
  std::string account;
  Text cookie = as_text(new_user("check", &account));
  session::CookieCheck live = session::check_cookie(cookie);
  EXPECT_TRUE(session::check_succeeded(live));
  EXPECT_EQ(live.message, "登录成功，欢迎回来："_t + as_text(account));
  EXPECT_EQ(live.account, as_text(account));
  // A successful check makes the checked cookie the session's cookie.
  EXPECT_EQ(state::cookie_text(), cookie);

  server().expire_sessions(account);
  session::CookieCheck expired = session::check_cookie(cookie);
  EXPECT_FALSE(session::check_succeeded(expired));
  EXPECT_TRUE(expired.answered);
  EXPECT_EQ(expired.message, "登录失败，cookie过期。"_t);

  net::set_endpoints("http://127.0.0.1:" + Text::number(closed_port()), as_text(share_url()));
  session::CookieCheck offline = session::check_cookie(cookie);
  EXPECT_FALSE(session::check_succeeded(offline));
  EXPECT_FALSE(offline.answered);
}

// Each call must send exactly one POST whose body has its fields in a fixed order. The tests show
// that even '_' is escaped, as %5F, while letters are left as they are.
TEST_F(DiskTest, TaskRequestBodies) {
  log_in_new_user("bodies");
  struct Case {
    std::function<Text()> call;
    std::string body;
  };
  const Case cases[] = {
      {[] { return disk::create_folder("123", "新 a"_t, ""); },
       "task=2&parent_id=123&folder_name=%E6%96%B0%20a&folder_description="},
      {[] { return disk::delete_folder("7"); }, "task=3&folder_id=7"},
      {[] { return disk::edit_folder("9", Text("x_y"), Text()); },
       "task=4&folder_id=9&folder_name=x%5Fy&folder_description="},
      {[] { return disk::delete_file("8"); }, "task=6&file_id=8"},
      {[] { return disk::set_file_description("5", "a b&c=d"); }, "task=11&file_id=5&desc=a%20b%26c%3Dd"},
      {[] { return disk::get_file_info("5"); }, "task=12&file_id=5"},
      {[] { return disk::set_folder_password("9", Text("1"), Text("p+w")); },
       "task=16&folder_id=9&shows=1&shownames=p%2Bw"},
      {[] { return disk::get_folder_info("9"); }, "task=18&folder_id=9"},
      {[] { return disk::get_file_share_info("5"); }, "task=22&file_id=5"},
      {[] { return disk::set_file_password("5", "1", "p&w%"); }, "task=23&file_id=5&shows=1&shownames=p%26w%25"},
      {[] { return disk::set_file_password("5", "0", ""); }, "task=23&file_id=5&shows=0&shownames="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The log is cleared per case, so `log[0]` is the request of that call alone.
    server().clear_request_log();
    c.call();
    auto log = server().request_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].target, "/doupload.php");
    EXPECT_EQ(log[0].body, c.body);
    EXPECT_EQ(log[0].header("Cookie"), state::cookie_text().bytes());
    // The User-Agent value is `kDiskHostHeader` without its first 12 characters.
    EXPECT_EQ(log[0].header("User-Agent"), std::string(net::kDiskHostHeader).substr(12));
  }
}

// A `nullopt` name or password makes the call first ask for the folder's info (task=18) and send
// back its current value, so only the given field changes.
TEST_F(DiskTest, MissingValuesAreLookedUpFirst) {
  std::string account = log_in_new_user("lookup");
  auto folder = server().create_folder(account, "旧名", -1, "旧说明");
  server().set_folder_password(folder.id, true, "pw1");
  Text id = Text::number(folder.id);

  disk::edit_folder(id, std::nullopt, "新说明"_t);
  disk::set_folder_password(id, Text("0"), std::nullopt);
  // The expected log shows that order: a lookup, the edit with the old name, a lookup, then the
  // password request carrying the old "pw1".
  EXPECT_EQ(task_bodies(), (std::vector<std::string>{
                               "task=18&folder_id=" + id.bytes(),
                               "task=4&folder_id=" + id.bytes() + "&folder_name=%E6%97%A7%E5%90%8D&folder_description=%E6%96%B0%E8%AF%B4%E6%98%8E",
                               "task=18&folder_id=" + id.bytes(),
                               "task=16&folder_id=" + id.bytes() + "&shows=0&shownames=pw1",
                           }));
  auto changed = server().folder(folder.id);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->name, "旧名");
  EXPECT_EQ(changed->des, "新说明");
  // shows=0 turned the folder's password off on the server while its name stayed as it was.
  EXPECT_FALSE(changed->onof);
}

TEST_F(DiskTest, ListingPagesThroughEveryFilePage) {
  std::string account = log_in_new_user("pages");
  // With 2 entries a page and 5 files, pages 1 and 2 are full, page 3 holds one file, and the
  // empty page 4 ends the list; so a part-full page does not end the listing.
  server().set_page_size(2);
  for (int i = 1; i <= 5; ++i) server().create_file(account, "f" + std::to_string(i) + ".txt", "x");
  // An empty folder id lists the root, sent as folder_id=-1 as the body check below shows.
  Text files = disk::list_files("");
  server().set_page_size(20);

  for (const std::string& body : task_bodies()) EXPECT_EQ(body.rfind("task=5&folder_id=-1&pg=", 0), 0u) << body;
  expect_pages_through(4);
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(files));
  EXPECT_EQ(doc.get_text("FileNum"), "5");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(doc.get_text("FileList[" + Text::number(i) + "].name_all"), "f" + Text::number(i + 1) + ".txt");
  std::vector<Text> keys;
  doc.get_object("FileList[0]").keys("", keys);
  // Each entry holds these five keys, in this order, whatever page it came from.
  EXPECT_EQ(keys, (std::vector<Text>{"id", "name_all", "size", "time", "des"}));
}

// A host that answers the same page whatever "pg" asks for cannot keep the
// listing going: a page that starts like the one before ends it.
TEST_F(DiskTest, PagingEndsOnAHostThatRepeatsItsPage) {
  // 3 files, 2 to a page, but every page answers like page 1. Page 2 starts like page 1, so the
  // listing ends there and keeps page 1's two entries only once.
  std::string account = log_in_new_user("repeat");
  server().set_page_size(2);
  for (int i = 1; i <= 3; ++i) server().create_file(account, "r" + std::to_string(i) + ".txt", "x");
  server().add_fault({"same_page", "", "disk", "/doupload.php"});
  Text files = disk::list_files("");
  server().clear_faults();
  server().set_page_size(20);
  expect_pages_through(2);
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(files));
  EXPECT_EQ(doc.get_text("FileNum"), "2") << "the first page, once";
  EXPECT_EQ(doc.get_text("FileList[1].name_all"), "r2.txt");
}

TEST_F(DiskTest, AnEmptyFolderEndsAtItsFirstPage) {
  std::string account = log_in_new_user("empty");
  auto folder = server().create_folder(account, "空");
  Text id = Text::number(folder.id);
  disk::FolderListing listing = disk::list_folder(id);
  EXPECT_EQ(listing.state, disk::PageState::kLoggedIn);
  // Even empty, the folder list names the user and the file list has its count and an empty array.
  EXPECT_EQ(listing.folders, "{\"user\":\"" + as_text(account) + "\",\"FolderNum\":\"0\",\"FolderList\":[]}");
  EXPECT_EQ(listing.files, "{\"FileNum\":\"0\",\"FileList\":[]}");
  for (const std::string& body : task_bodies())
    EXPECT_EQ(body.rfind("task=5&folder_id=" + id.bytes() + "&pg=", 0), 0u) << body;
  // Pages are asked for ahead only once the first has entries.
  EXPECT_EQ(pages_asked(), std::vector<int>{1});
}

// A file list that an answer cuts short is not a whole, or empty, folder: the
// listing says how it ended.
TEST_F(DiskTest, AFileListCutShortSaysSo) {
  // 5 files at 2 to a page, listed once whole and once with an HTML or 502 page first; an answer
  // the client cannot read leaves an empty file list rather than part of one.
  std::string account = log_in_new_user("cut");
  server().set_page_size(2);
  for (int i = 1; i <= 5; ++i) server().create_file(account, "c" + std::to_string(i) + ".txt", "x");
  struct Case {
    const char* name;
    test::Fault fault;
    disk::PagesEnd end;
  };
  const Case cases[] = {
      {"whole", {}, disk::PagesEnd::complete},
      {"an HTML page first", {"html_answer", "", "disk", "/doupload.php", 1}, disk::PagesEnd::not_understood},
      {"an error page first", {"html_answer", "502", "disk", "/doupload.php", 1}, disk::PagesEnd::not_understood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().clear_faults();
    if (!c.fault.kind.empty()) server().add_fault(c.fault);
    // `end` starts at a value none of the cases expect, so the check below fails if `list_files`
    // never writes it.
    disk::PagesEnd end = disk::PagesEnd::no_answer;
    const Text files = disk::list_files("", nullptr, &end);
    EXPECT_EQ(end, c.end);
    JsonDoc doc;
    ASSERT_TRUE(doc.parse(files));
    EXPECT_EQ(doc.get_text("FileNum"), c.end == disk::PagesEnd::complete ? "5" : "0");
  }
  server().clear_faults();
  // No answer at all for a page.
  net::set_endpoints("http://127.0.0.1:" + Text::number(closed_port()), as_text(share_url()));
  disk::FolderListing listing = disk::list_folder("-1");
  EXPECT_EQ(listing.files_end, disk::PagesEnd::no_answer);
  net::set_endpoints(as_text(disk_url()), as_text(share_url()));
  server().set_page_size(20);
}

// The pages asked for ahead give the text one page after another gives, for
// folders that end on a full page, a part page, no page, and a host that
// repeats its page.
TEST_F(DiskTest, ListingAheadGivesTheTextOfOnePageAfterAnother) {
  std::string account = log_in_new_user("ahead");
  server().set_page_size(3);
  struct Case {
    const char* name;
    int files;
    bool same_page;
  };
  // Cases whose last page is full, part full or missing, and a host that repeats itself; with 3 to
  // a page, the 30-file case fills ten pages exactly and the 31-file case needs an eleventh.
  const Case cases[] = {
      {"no file", 0, false},        {"one page, part full", 2, false}, {"one full page", 3, false},
      {"ten pages", 30, false},     {"eleven pages, the last part full", 31, false},
      {"a host that repeats its page", 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, so files from earlier cases do not appear in its
    // listing.
    auto folder = server().create_folder(account, c.name);
    for (int i = 0; i < c.files; ++i) server().create_file(account, "f" + std::to_string(i) + ".txt", "x", folder.id);
    server().clear_faults();
    if (c.same_page) server().add_fault({"same_page", "", "disk", "/doupload.php"});
    const Text id = Text::number(folder.id);
    const Text ahead = disk::list_files(id);
    // The listing with pages ahead must equal, text for text, the one that asks for each page only
    // after the one before.
    EXPECT_EQ(ahead, disk::list_folder_sequentially(id).files);
    JsonDoc doc;
    ASSERT_TRUE(doc.parse(ahead));
    // On the repeating host only the first page counts, so 7 files list as 3.
    EXPECT_EQ(doc.get_text("FileNum"), Text::number(c.same_page ? 3 : c.files));
  }
  server().clear_faults();
  server().set_page_size(20);
}

// With every answer late, the first pages are all asked for at once, each on
// a connection of its own, before any answer is in.
TEST_F(DiskTest, FilePagesAreAskedForBeforeTheAnswersBeforeThemArrive) {
  std::string account = log_in_new_user("early");
  server().set_page_size(2);
  // 9 files at 2 to a page fill pages 1 to 4, page 5 holds one, and the empty page 6 ends the
  // list, as `expect_pages_through(6)` checks.
  for (int i = 1; i <= 9; ++i) server().create_file(account, "e" + std::to_string(i) + ".txt", "x");
  server().add_fault({"latency", "300", "disk", "/doupload.php"});
  // Page 1's answer sets a cookie: the pages after it carry it.
  server().add_fault({"cookie_flood", "1", "disk", "/doupload.php", 1});
  Text files = disk::list_files("");
  server().clear_faults();
  server().set_page_size(20);
  // Pages 1 and 2 alone, then the next ones at once, each on a connection of its own.
  std::set<uint64_t> connections;
  for (const auto& r : server().request_log(test::Host::disk)) {
    if (r.target != "/doupload.php" || r.body.rfind("task=5&", 0) != 0) continue;
    const int pg = std::stoi(r.body.substr(r.body.find("&pg=") + 4));
    // Pages 3 to `2 + kFilePagesAhead` are the first pages asked for ahead; each distinct
    // connection id among them counts once.
    if (pg >= 3 && pg <= 2 + disk::kFilePagesAhead) connections.insert(r.connection);
    // The cookie from page 1's answer must be on page 2 and on every page asked for ahead, so none
    // of them can have been sent before page 1's answer arrived.
    if (pg >= 2) EXPECT_NE(r.header("Cookie").value_or("").find("f1=v1"), std::string::npos) << "page " << pg;
  }
  EXPECT_EQ(connections.size(), static_cast<size_t>(disk::kFilePagesAhead));
  expect_pages_through(6);
  JsonDoc doc;
  ASSERT_TRUE(doc.parse(files));
  EXPECT_EQ(doc.get_text("FileNum"), "9");
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(doc.get_text("FileList[" + Text::number(i) + "].name_all"), "e" + Text::number(i + 1) + ".txt");
}

// Pages are asked for ahead only once two have come back full: a folder of
// one page costs pages 1 and 2, one page and a part page three requests.
TEST_F(DiskTest, PagesAreAskedForAheadOnlyAfterTwoFullPages) {
  std::string account = log_in_new_user("few");
  server().set_page_size(3);
  struct Case {
    int files;
    std::vector<int> pages;
  };
  // At 3 to a page: no file costs page 1 only; 2 or 3 files cost pages 1 and 2; 5 files (a full
  // page, then a part page) cost pages 1 to 3. None of these reaches two full pages, so nothing is
  // asked for ahead.
  const Case cases[] = {{0, {1}}, {2, {1, 2}}, {3, {1, 2}}, {5, {1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    auto folder = server().create_folder(account, "f" + std::to_string(c.files));
    for (int i = 0; i < c.files; ++i) server().create_file(account, "p" + std::to_string(i) + ".txt", "x", folder.id);
    // Clearing the log makes `pages_asked` see only this case's pages.
    server().clear_request_log();
    JsonDoc doc;
    ASSERT_TRUE(doc.parse(disk::list_files(Text::number(folder.id))));
    EXPECT_EQ(doc.get_text("FileNum"), Text::number(c.files));
    EXPECT_EQ(pages_asked(), c.pages);
  }
  server().set_page_size(20);
}

// A page that is neither a page of entries nor the end of the list (an
// expired session, a folder that is not there) cuts the listing short, with
// the service's words.
TEST_F(DiskTest, ARefusedPageCutsTheListingShort) {
  std::string account = log_in_new_user("refused");
  server().set_page_size(2);
  for (int i = 1; i <= 5; ++i) server().create_file(account, "r" + std::to_string(i) + ".txt", "x");
  struct Case {
    const char* name;
    test::Fault fault;
    Text folder, refusal;
  };
  // An expired session on page 2 or on page 1, and a folder id the server does not hold. Each must
  // end as `refused` and carry the service's own message.
  const Case cases[] = {
      {"page 2 an expired session", {"expired_page", "2", "disk", "/doupload.php", 1}, "-1", "登录已过期，请重新登录。"_t},
      {"page 1 an expired session", {"expired_page", "1", "disk", "/doupload.php", 1}, "-1", "登录已过期，请重新登录。"_t},
      {"a folder not there", {}, "987654321", "文件夹不存在"_t},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().clear_faults();
    if (!c.fault.kind.empty()) server().add_fault(c.fault);
    for (bool ahead : {true, false}) {
      const disk::FolderListing listing = ahead ? disk::list_folder(c.folder) : disk::list_folder_sequentially(c.folder);
      EXPECT_EQ(listing.files_end, disk::PagesEnd::refused);
      EXPECT_EQ(listing.files_refusal, c.refusal) << utf8(listing.files_refusal);
      // The injected answer is added again after the first run, so the sequential listing meets it
      // as well.
      if (!c.fault.kind.empty()) server().add_fault(c.fault);
    }
  }
  server().clear_faults();
  // With nothing injected, the empty page that ends the list gives `complete`, not `refused`.
  EXPECT_EQ(disk::list_folder("-1").files_end, disk::PagesEnd::complete) << "the end of a list is no refusal";
  server().set_page_size(20);
}

TEST_F(DiskTest, HostileNamesComeBackWhole) {
  std::string account = log_in_new_user("hostile");
  // The names hold quotes, backslashes, a CRLF, markup, an emoji and a literal "%u4E2D". Each must
  // come back byte for byte through the listing's JSON.
  const std::vector<std::string> folder_names = {"A&B", "it's", "back\\slash\\", "<b>bold</b>", "a\\nb", "😀 表情"};
  const std::vector<std::string> file_names = {"it's.txt", "a\\b.txt", "two\r\nlines.txt", "quote\".txt",
                                               "trail\\", "😀.zip", "%u4E2D.txt"};
  for (const auto& name : folder_names) server().create_folder(account, name);
  for (const auto& name : file_names) server().create_file(account, name, "x");

  disk::FolderListing listing = disk::list_folder("-1");
  JsonDoc folders, files;
  ASSERT_TRUE(folders.parse(listing.folders)) << utf8(listing.folders);
  ASSERT_TRUE(files.parse(listing.files)) << utf8(listing.files);
  ASSERT_EQ(folders.count("FolderList"), static_cast<int>(folder_names.size()));
  for (size_t i = 0; i < folder_names.size(); ++i)
    EXPECT_EQ(utf8(folders.get_text("FolderList[" + Text::number(i) + "].name")), folder_names[i]);
  ASSERT_EQ(files.count("FileList"), static_cast<int>(file_names.size()));
  for (size_t i = 0; i < file_names.size(); ++i)
    EXPECT_EQ(utf8(files.get_text("FileList[" + Text::number(i) + "].name_all")), file_names[i]);

  // The file list, written piece by piece, is the text a whole document of it gives.
  Text cookie = state::cookie_text();
  // The raw page answers are fetched again and built into one document with `JsonDoc`: `is_des`
  // maps to `des`, and `k` keeps counting across pages. The listing's own text must equal what
  // that document writes out.
  const disk::FilePages pages = disk::file_pages("-1", cookie, 1);
  JsonDoc whole, page;
  whole.set_value("FileNum", Text::number(file_names.size()));
  Text empty_entries = "[";
  for (size_t i = 0; i < file_names.size(); ++i) empty_entries += i ? Text(",{}") : Text("{}");
  // The array starts with one empty object per file, so the `set_string` calls below have an entry
  // at each index to fill.
  whole.set_value("FileList", empty_entries + "]", true);
  int k = 0;
  for (const Text& answer : pages.pages) {
    ASSERT_TRUE(page.parse(answer));
    for (int j = 0; j < page.count("text"); ++j, ++k) {
      const Text from = "text[" + Text::number(j) + "]", to = "FileList[" + Text::number(k) + "].";
      whole.set_string(to + "id", page.get_text(from + ".id"));
      whole.set_string(to + "name_all", page.get_text(from + "['name_all']"));
      whole.set_string(to + "size", page.get_text(from + ".size"));
      whole.set_string(to + "time", page.get_text(from + ".time"));
      whole.set_string(to + "des", page.get_text(from + "['is_des']"));
    }
  }
  EXPECT_EQ(listing.files, whole.to_text());
}

// 20 folders, every third with a password, plus one file; the listing with pages ahead and the
// sequential one must give equal texts.
TEST_F(DiskTest, FolderMembersInOrderAndConcurrentEqualsSequential) {
  std::string account = log_in_new_user("members");
  for (int i = 0; i < 20; ++i) {
    auto f = server().create_folder(account, "目录 " + std::to_string(i), -1, "说明 " + std::to_string(i) + " it's");
    if (i % 3 == 0) server().set_folder_password(f.id, true, "pw" + std::to_string(i));
  }
  server().create_file(account, "a.txt", "abc");
  disk::FolderListing concurrent = disk::list_folder("-1");
  disk::FolderListing sequential = disk::list_folder_sequentially("-1");
  EXPECT_EQ(concurrent.folders, sequential.folders);
  EXPECT_EQ(concurrent.files, sequential.files);

  JsonDoc doc;
  ASSERT_TRUE(doc.parse(concurrent.folders));
  EXPECT_EQ(doc.get_text("FolderNum"), "20");
  std::vector<Text> keys;
  doc.get_object("FolderList[0]").keys("", keys);
  EXPECT_EQ(keys, (std::vector<Text>{"id", "name", "des", "pwd", "onof", "url"}));
  // Folder 3 is the first after 0 with 3 divides i, so it has password "pw3" and onof 1.
  EXPECT_EQ(utf8(doc.get_text("FolderList[3].name")), "目录 3");
  // A description is kept as its script-escaped form decodes: ASCII punctuation stays escaped.
  EXPECT_EQ(utf8(doc.get_text("FolderList[3].des")), "说明%203%20it's");
  EXPECT_EQ(doc.get_text("FolderList[3].pwd"), "pw3");
  EXPECT_EQ(doc.get_text("FolderList[3].onof"), "1");
  // Each folder's url starts with the share endpoint followed by "/b".
  EXPECT_EQ(doc.get_text("FolderList[3].url").rfind(as_text(share_url()) + "/b", 0), 0u);
}

// The typed listing holds what the texts hold, decoded once: folders first,
// names as they are, sizes in bytes, descriptions unescaped.
TEST_F(DiskTest, TypedEntriesAreTheListingDecodedOnce) {
  // The typed entries come from `list_folder_entries`: folders first, in creation order, with size
  // -1, then files in listing order.
  std::string account = log_in_new_user("typed");
  server().set_page_size(3);
  const auto folder = server().create_folder(account, "资料 A&B", -1, "说明 it's");
  server().create_folder(account, "空");
  const std::vector<std::pair<std::string, size_t>> files = {
      {"a.txt", 532}, {"年度报告.pdf", 1536}, {"it's.bin", 300000}, {"two\r\nlines.txt", 0}, {"大.iso", 3565158}};
  // The generated files have exactly the given sizes, so the byte counts below can be compared.
  for (const auto& [name, size] : files) server().create_generated_file(account, name, size, test::Pattern::sparse);

  const disk::DiskListing listing = disk::list_folder_entries("-1");
  EXPECT_EQ(listing.state, disk::PageState::kLoggedIn);
  EXPECT_EQ(listing.files_end, disk::PagesEnd::complete);
  ASSERT_EQ(listing.entries.size(), 2 + files.size());
  EXPECT_TRUE(listing.entries[0].folder);
  EXPECT_EQ(listing.entries[0].id, Text::number(folder.id));
  EXPECT_EQ(utf8(listing.entries[0].name), "资料 A&B");
  EXPECT_EQ(utf8(listing.entries[0].description), "说明 it's");
  EXPECT_EQ(listing.entries[0].size, -1);
  EXPECT_EQ(utf8(listing.entries[1].name), "空");

  // Each file as the text listing has it, its size the text's in bytes.
  JsonDoc texts;
  ASSERT_TRUE(texts.parse(disk::list_folder("-1").files));
  for (size_t i = 0; i < files.size(); ++i) {
    const disk::DiskEntry& e = listing.entries[2 + i];
    const Text from = "FileList[" + Text::number(i) + "].";
    SCOPED_TRACE(files[i].first);
    EXPECT_FALSE(e.folder);
    EXPECT_EQ(utf8(e.name), files[i].first);
    EXPECT_EQ(e.id, texts.get_text(from + "id"));
    EXPECT_EQ(e.time, texts.get_text(from + "time"));
    // Sizes are compared with the parsed text because the text keeps one decimal: 300000 bytes
    // shows as "293.0 K" and parses back as 300032.
    EXPECT_EQ(e.size, util::parse_size_text(texts.get_text(from + "size")));
    EXPECT_EQ(disk::size_text_of(e.size), util::size_text(e.size)) << "the program's one size format";
  }
  // 532 and 1536 (1.5 × 1024) survive the text unchanged, so these two can be compared exactly.
  EXPECT_EQ(listing.entries[2].size, 532);
  EXPECT_EQ(listing.entries[3].size, 1536);

  // A listing cut short says so, as the text listing does.
  server().add_fault(test::Fault("expired_page", "2", "disk", "/doupload.php", 1));
  const disk::DiskListing cut = disk::list_folder_entries("-1");
  EXPECT_EQ(cut.files_end, disk::PagesEnd::refused);
  EXPECT_EQ(cut.files_refusal, "登录已过期，请重新登录。"_t);
  server().set_page_size(20);
}

// An expired session answers with a logged-out page, whereas a closed port gives `kUnreachable`
// with an empty file list text.
TEST_F(DiskTest, ListingTellsAnExpiredSessionFromAnUnreachableService) {
  std::string account = log_in_new_user("expiry");
  server().expire_sessions(account);
  EXPECT_EQ(disk::list_folder("-1").state, disk::PageState::kLoggedOut);
  net::set_endpoints("http://127.0.0.1:" + Text::number(closed_port()), as_text(share_url()));
  disk::FolderListing offline = disk::list_folder("-1");
  EXPECT_EQ(offline.state, disk::PageState::kUnreachable);
  EXPECT_EQ(offline.files, "{\"FileNum\":\"0\",\"FileList\":[]}");
}

}  // namespace
}  // namespace quarrow::testing
