// State kept in a data folder survives a restart; the demo seed is usable.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "server_fixture.h"
#include "test_helpers.h"

namespace quarrow::test {
namespace {

// Plain substring test. An empty `part` always counts as found, since find of an empty string
// returns 0.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Persistence, StateSurvivesARestartWithTheSameDataFolder) {
  // The trailing X's are the template that mkdtemp overwrites in place. Passing the string's own
  // buffer leaves `dir` holding the path of the folder that was created.
  std::string dir = (std::filesystem::temp_directory_path() / "quarrow-persist-XXXXXX").string();
  // mkdtemp returns null when it cannot create the folder. The test stops there, because both
  // emulators need that path.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string cookie, key;
  int64_t folder = 0;
  const std::string bytes = generated_bytes(Pattern::dense, 0, 4096);
  {
    // `first` lives only in this block, so it is gone before `second` opens the same folder.
    // Whatever `second` shows can only come from what was written there.
    Emulator first({dir});
    ASSERT_TRUE(first.running());
    first.create_account("keeper", "keeper-pw");
    // The id is kept outside the block so the second run can look the folder up by the same
    // number.
    folder = first.create_folder("keeper", "保留", -1, "说明").id;
    key = first.create_file("keeper", "k.zip", bytes, folder).key;
    first.set_folder_password(folder, true, "kk");
    // The cookie is made by the first run and used only by the second, so the session itself has
    // to survive the restart, not just the account.
    cookie = first.create_session("keeper");
    EXPECT_EQ(first.stop(), 0);
  }
  Emulator second({dir});
  ASSERT_TRUE(second.running());
  HttpCall call;
  call.cookie = cookie;
  // The disk page fetched with the old cookie must contain this text, which the test takes as the
  // sign that the cookie still opens the page.
  EXPECT_TRUE(contains(http(second.disk_url() + "/mydisk.php", call).body, "退出"));
  // folder_id=-1 lists the root. The folder created before the restart must appear there under its
  // name.
  EXPECT_TRUE(contains(http(second.disk_url() + "/mydisk.php?item=files&action=index&folder_node=0&folder_id=-1", call).body,
                       "&nbsp;保留<"));
  // task=5 returns a folder's file list as JSON. The first entry's name_all must be the file
  // stored in the first run.
  auto listing = JsonValue::parse(
      http_post(second.disk_url() + "/doupload.php", "task=5&folder_id=" + std::to_string(folder) + "&pg=1", cookie).body);
  ASSERT_TRUE(listing);
  EXPECT_EQ((*listing)["text"][0]["name_all"].str(), "k.zip");
  // The folder password and its `onof` flag are read back through the emulator rather than over
  // HTTP.
  auto info = second.folder(folder);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pwd, "kk");
  EXPECT_TRUE(info->onof);
  // An empty password still resolves the file's share link to a direct URL, and the body behind
  // that URL must equal the bytes stored before the restart.
  Resolved r = resolve_share_link(second.share_url(), second.share_url() + "/" + key, "");
  EXPECT_EQ(http(r.direct).body, bytes);
  // The account password set in the first run must still log in after the restart.
  EXPECT_TRUE(contains(http_post(second.disk_url() + "/account.php", login_body("keeper", "keeper-pw")).body,
                       "登录成功，欢迎您回来。"));
  EXPECT_EQ(second.stop(), 0);
  // The folder is removed only after stop, once the emulator no longer uses it.
  std::filesystem::remove_all(dir);
}

TEST(Persistence, ReplacedContentKeepsItsValidatorsAcrossARestart) {
  std::string dir = (std::filesystem::temp_directory_path() / "quarrow-persist-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  FileInfo replaced;
  std::string etag, modified;
  {
    Emulator first({dir});
    ASSERT_TRUE(first.running());
    first.create_account("keeper", "keeper-pw");
    // The file starts at generation 1. The replace moves it to 2, which the second run checks.
    const FileInfo file = first.create_file("keeper", "r.zip", "first content");
    replaced = first.replace_file(file.id, "second content");
    HttpCall head;
    head.method = "HEAD";
    // A HEAD request on the direct link captures the validators the first run sent, so they can be
    // compared after the restart.
    HttpReply r = http(resolve_share_link(first.share_url(), first.share_url() + "/" + file.key, "").direct, head);
    etag = r.header("ETag").value_or("");
    modified = r.header("Last-Modified").value_or("");
    EXPECT_EQ(first.stop(), 0);
  }
  Emulator second({dir});
  ASSERT_TRUE(second.running());
  auto again = second.file(replaced.id);
  ASSERT_TRUE(again);
  // Generation 2 means one create plus one replace, with nothing reset by the restart.
  EXPECT_EQ(again->generation, 2u);
  EXPECT_EQ(again->modified, replaced.modified);
  HttpReply r = http(resolve_share_link(second.share_url(), second.share_url() + "/" + replaced.key, "").direct);
  EXPECT_EQ(r.body, "second content");
  // If both runs sent no ETag, both sides of the later comparison would be empty and equal. This
  // check rules that out.
  EXPECT_FALSE(etag.empty());
  EXPECT_EQ(r.header("ETag"), etag);
  EXPECT_EQ(r.header("Last-Modified"), modified);
  EXPECT_EQ(second.stop(), 0);
  std::filesystem::remove_all(dir);
}

TEST(Persistence, DemoSeedHasAnAccountWithSharesToTry) {
  Emulator::Options options;
  options.seed_demo = true;
  Emulator demo(options);
  ASSERT_TRUE(demo.running());
  // The demo seed must log in with these fixed credentials.
  HttpReply login = http_post(demo.disk_url() + "/account.php", login_body("demo", "demo123"));
  ASSERT_TRUE(contains(login.body, "登录成功，欢迎您回来。"));
  const std::string root =
      http_post(demo.disk_url() + "/doupload.php", "task=5&folder_id=-1&pg=1", login.cookies()).body;
  EXPECT_TRUE(contains(root, "\\ud83d\\ude00"));  // a name with an emoji
  const auto files = demo.files();
  // A folder counts only if at least one file lies in it, so an empty locked folder would not make
  // the test pass.
  auto has_files = [&](int64_t folder) {
    return std::any_of(files.begin(), files.end(), [&](const FileInfo& f) { return f.folder == folder; });
  };
  bool locked_file = false, locked_folder = false, open_folder = false;
  // Set when any file owned by demo has `onof` set.
  for (const auto& f : files) locked_file |= f.owner == "demo" && f.onof;
  for (const auto& f : demo.folders()) {
    // Folders of other owners and empty folders are skipped. Each remaining folder sets one of the
    // two flags, chosen by its `onof`.
    if (f.owner != "demo" || !has_files(f.id)) continue;
    (f.onof ? locked_folder : open_folder) = true;
  }
  EXPECT_TRUE(locked_file);
  EXPECT_TRUE(locked_folder);
  EXPECT_TRUE(open_folder);
  EXPECT_EQ(demo.stop(), 0);
}

}  // namespace
}  // namespace quarrow::test
