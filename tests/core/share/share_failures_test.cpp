// Share import against quarrow-server, for what the window and quarrow-cli
// import report: each link that gives no file says why, and the program's own
// share texts import back to their files.
#include <gtest/gtest.h>

#include "core/net/endpoints.h"
#include "core/share/share_import.h"
#include "share_support.h"

namespace quarrow::testing {
namespace {

using share::FoundFile;
using share::LinkFailure;

// The account, share_file, link_of and the gbk and u8 conversions come from ShareTest.
class ShareFailuresTest : public ShareTest {};

TEST_F(ShareFailuresTest, EachFailedLinkSaysWhy) {
  // Builds one target per kind of failure: an open file, a file with password "right", a locked
  // folder holding one file, an empty folder, and a share path never issued.
  test::FileInfo good = share_file("good.txt", "good");
  test::FileInfo locked = share_file("locked.txt", "locked", "right");
  test::FolderInfo locked_folder = server().create_folder(account(), "锁住的");
  share_file("inside.txt", "inside", {}, locked_folder.id);
  server().set_folder_password(locked_folder.id, true, "8888");
  test::FolderInfo empty = server().create_folder(account(), "空的");
  const std::string dead = share_url() + "/inosuchshare";

  struct Case {
    std::string text;
    LinkFailure failure;
    std::string link, password;
    const char* reason;
  };
  // Each text wraps a link in surrounding prose and punctuation. The row must give back the bare
  // link, the password found after its label, and the reason text for its failure.
  const Case cases[] = {
      {link_of(good), LinkFailure::none, link_of(good), "", ""},
      {"链接：" + dead + "。", LinkFailure::dead_link, dead, "", "链接已失效"},
      {link_of(locked) + " 提取码：wrong", LinkFailure::wrong_password, link_of(locked), "wrong", "密码不正确"},
      {link_of(locked), LinkFailure::no_password, link_of(locked), "", "需要密码"},
      {link_of(locked_folder) + "\n密码：1111", LinkFailure::wrong_password, link_of(locked_folder), "1111", "密码不正确"},
      {link_of(locked_folder), LinkFailure::no_password, link_of(locked_folder), "", "需要密码"},
      {share_url() + "/bnosuchfolder", LinkFailure::dead_link, share_url() + "/bnosuchfolder", "", "链接已失效"},
      {link_of(empty), LinkFailure::empty_folder, link_of(empty), "", "文件夹中没有文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<FoundFile> rows = share::parse_share_text(gbk(c.text), false);
    // Each text holds one link, so it must yield exactly one row, even when the link fails.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].failure, c.failure);
    EXPECT_EQ(rows[0].ok(), c.failure == LinkFailure::none);
    EXPECT_EQ(u8(rows[0].link), c.link);
    EXPECT_EQ(u8(rows[0].password), c.password);
    EXPECT_EQ(u8(share::link_failure_text(rows[0].failure)), c.reason);
    // A failed row never carries a direct link.
    if (!rows[0].ok()) {
      EXPECT_EQ(rows[0].direct, "");
    }
  }
}

// A share host that does not answer is an outage, not a dead link.
TEST_F(ShareFailuresTest, AnUnreachableShareHost) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(closed_port());
  // Only the share host moves to the closed port. Both endpoints are restored before any
  // assertion, so a failing ASSERT cannot leave later tests pointed at the closed port.
  net::set_endpoints(as_text(disk_url()), as_text(closed));
  // Neither link can be checked, so both must report unreachable, not dead_link, including the one
  // that carries a password.
  std::vector<FoundFile> rows = share::parse_share_text(gbk(closed + "/iabc\n" + closed + "/babc 密码:1"), false);
  net::set_endpoints(as_text(disk_url()), as_text(share_url()));
  ASSERT_EQ(rows.size(), 2u);
  for (const FoundFile& row : rows) {
    SCOPED_TRACE(u8(row.link));
    EXPECT_EQ(row.failure, LinkFailure::unreachable);
    EXPECT_EQ(u8(share::link_failure_text(row.failure)), "无法连接服务器");
  }
}

TEST_F(ShareFailuresTest, OwnShareTextsImportBack) {
  // A new user owns an open file, a password-protected file, and one folder of each kind;
  // own_share_texts gives the share texts the program writes for each.
  const std::string owner = log_in_new_user("own");
  test::FileInfo open_file = server().create_file(owner, "公开.txt", "open file");
  test::FileInfo locked_file = server().create_file(owner, "加密.bin", "locked file");
  server().set_file_password(locked_file.id, true, "k9");
  test::FolderInfo open_folder = server().create_folder(owner, "公开文件夹");
  server().create_file(owner, "甲.txt", "a", open_folder.id);
  test::FolderInfo locked_folder = server().create_folder(owner, "加密文件夹");
  server().create_file(owner, "乙.txt", "b", locked_folder.id);
  server().create_file(owner, "丙.txt", "c", locked_folder.id);
  server().set_folder_password(locked_folder.id, true, "9999");

  struct Case {
    int64_t id;
    bool folder;
    std::vector<std::string> names;  // the files each text must give
  };
  const Case cases[] = {
      {open_file.id, false, {"公开.txt"}},
      {locked_file.id, false, {"加密.bin"}},
      {open_folder.id, true, {"甲.txt"}},
      {locked_folder.id, true, {"乙.txt", "丙.txt"}},
  };
  for (const Case& c : cases) {
    // Every text for a share must import to exactly the listed files, in order. Each file gets a
    // direct link under the share host's /dl/ path.
    for (const std::string& text : own_share_texts(c.id, c.folder)) {
      SCOPED_TRACE(text);
      std::vector<FoundFile> rows = share::parse_share_text(gbk(text), false);
      ASSERT_EQ(rows.size(), c.names.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].ok()) << u8(share::link_failure_text(rows[i].failure));
        EXPECT_EQ(u8(rows[i].name), c.names[i]);
        EXPECT_EQ(u8(rows[i].direct).rfind(share_url() + "/dl/", 0), 0u) << u8(rows[i].direct);
      }
    }
  }
}

}  // namespace
}  // namespace quarrow::testing
