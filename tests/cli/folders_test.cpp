// Whole folders both ways with quarrow-cli: get --id FOLDER/ brings a disk
// folder's tree down, put DIR takes a local tree up.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/config/config_store.h"
#include "core/config/scramble.h"
#include "download_support.h"
#include "e2e_fixture.h"
#include "run_program.h"
#include "tree_support.h"
#include "upload_support.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

// Fixture for folder transfers. `save_login` creates the account and stores its log-in so each
// `cli` run is signed in. `account_` is the owner used for server lookups, and `save_` is the
// download target.
class CliFoldersTest : public E2eTest {
 protected:
  // No standard input is given, and a 300 s timeout covers the deep-tree and two-pass runs.
  ProgramResult cli(std::vector<std::string> args) {
    return run_program(QUARROW_CLI_BINARY, args, program_environment(), {}, 300);
  }
  // The saved log-in the CLI reads.
  void save_login(const std::string& prefix) {
    // `new_user` fills `account_` and returns the cookie, which is written scrambled under "ck" in
    // the "配置" store.
    std::string cookie = new_user(prefix, &account_);
    config::config_write("配置"_t, "ck", config::scramble_text(as_text(cookie)));
  }
  // Maps each path below the folder to a SHA-256. Folders end in "/" and have an empty hash, the
  // same shape `local_tree` gives.
  std::map<std::string, std::string> disk_tree(int64_t folder) {
    return testing::disk_tree(server(), account_, folder);
  }

  // Set by `save_login`; empty until it is called.
  std::string account_;
  TempDir save_;
};

TEST_F(CliFoldersTest, AFolderComesDownAsItsTreeAndASecondRunFetchesNothing) {
  save_login("tree");
  auto top = server().create_folder(account_, "资料");
  auto sub = server().create_folder(account_, "子目录", top.id);
  auto deep = server().create_folder(account_, "深层 目录", sub.id);
  server().create_folder(account_, "空的", sub.id);
  server().create_file(account_, "a b.txt", "blank in the name", top.id);
  server().create_file(account_, "说明.txt", "说明", top.id);
  server().create_generated_file(account_, "c.bin", 300000, test::Pattern::dense, deep.id);
  server().create_file(account_, "d.pdf", "%PDF-1.4", sub.id);

  // The trailing "/" after the id asks for a folder, and `-j 4` fetches with four parallel jobs.
  ProgramResult first = cli({"get", "--id", std::to_string(top.id) + "/", "-o", save_.path().string(), "-j", "4"});
  ASSERT_EQ(first.status, 0) << first.err;
  // Empty folders such as "空的" must still be made, and names with blanks and CJK are kept as they
  // are.
  const std::map<std::string, std::string> expected = {
      {"资料/", ""},
      {"资料/a b.txt", sha256_of("blank in the name")},
      {"资料/说明.txt", sha256_of("说明")},
      {"资料/子目录/", ""},
      {"资料/子目录/d.pdf", sha256_of("%PDF-1.4")},
      {"资料/子目录/空的/", ""},
      {"资料/子目录/深层 目录/", ""},
      {"资料/子目录/深层 目录/c.bin", sha256_generated(test::Pattern::dense, 300000)},
  };
  EXPECT_EQ(local_tree(save_.path()), expected);

  // Statistics are reset so `file_bytes_sent` counts only the second run.
  server().reset_stats();
  ProgramResult again = cli({"get", "--id", std::to_string(top.id) + "/", "-o", save_.path().string(), "-j", "4"});
  EXPECT_EQ(again.status, 0) << again.err;
  // The size of each file there is asked of the server, which may answer with one byte.
  EXPECT_LE(server().settled_stats().file_bytes_sent, 4u) << "nothing is fetched again";
  EXPECT_EQ(local_tree(save_.path()), expected) << "and nothing is copied as NAME (1)";
  // The skip notice may appear on either stream, so both are searched.
  EXPECT_NE((again.out + again.err).find("已存在，跳过"), std::string::npos) << again.err;
}

// A folder that lists an ancestor would be walked for ever; a tree deeper than
// 64 levels is cut there; a folder that cannot be made is left out. Each is
// said, and the rest comes down.
TEST_F(CliFoldersTest, ALoopingListingEndsAndDepthIsBounded) {
  save_login("loop");
  auto top = server().create_folder(account_, "top");
  auto inner = server().create_folder(account_, "inner", top.id);
  server().create_file(account_, "x.txt", "x", inner.id);
  int64_t parent = top.id;
  // Builds 66 nested "d" folders below top, each holding f.txt whose content is its level number,
  // so a file's content shows how deep it landed.
  for (int level = 1; level <= 66; ++level) {
    parent = server().create_folder(account_, "d", parent).id;
    server().create_file(account_, "f.txt", std::to_string(level), parent);
  }
  // A folder the local file system cannot hold where it would go: a file has its name.
  auto blocked = server().create_folder(account_, "blocked", top.id);
  server().create_file(account_, "never.txt", "n", blocked.id);
  fs::create_directories(save_.path() / "top");
  write_file(save_.path() / "top" / "blocked", "a file of the folder's name");
  // The fault makes inner's listing name top, its own ancestor, which would make the walk loop.
  server().add_fault({"folder_loop", std::to_string(inner.id) + ":" + std::to_string(top.id)});
  ProgramResult r = cli({"get", "--id", std::to_string(top.id) + "/", "-o", save_.path().string(), "-j", "4"});
  server().clear_faults();
  // Status 1 means the run finished but left parts out: the loop, the levels past 64 and the
  // blocked folder.
  EXPECT_EQ(r.status, 1) << "something was left out";
  EXPECT_NE(r.err.find("列表循环"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("超过 64 层"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("无法创建文件夹"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(save_.path() / "top" / "blocked"), "a file of the folder's name") << "left as it was";
  EXPECT_EQ(sha256_file(save_.path() / "top/inner/x.txt"), sha256_of("x"));
  fs::path at = save_.path() / "top";
  // Levels 1 to 64 each arrive with the right content.
  for (int level = 1; level <= 64; ++level) {
    at /= "d";
    EXPECT_EQ(sha256_file(at / "f.txt"), sha256_of(std::to_string(level))) << level;
  }
  // After the loop, `at` is top followed by 64 "d" folders, so a 65th below it must not exist.
  EXPECT_FALSE(fs::exists(at / "d")) << "the 65th level below the folder is not made";
}

TEST_F(CliFoldersTest, ALocalTreeGoesUpIntoFoldersMadeOrFound) {
  save_login("put");
  auto into = server().create_folder(account_, "上传到这里");
  TempDir local;
  const fs::path root = local.path() / "我的 文件";
  fs::create_directories(root / "sub" / "深");
  fs::create_directories(root / "sub" / "空");
  write_file(root / "a b.txt", "top file");
  write_file(root / "sub" / "c.bin", std::string(5000, 'c'));
  write_file(root / "sub" / "深" / "d.pdf", "%PDF deep");
  write_file(root / "sub" / "empty.txt", "");

  // Status 1 comes only from the zero-byte file, which is refused with its local path and "(0)"
  // while the rest uploads.
  ProgramResult r = cli({"put", root.string(), "--folder", std::to_string(into.id) + "/"});
  EXPECT_EQ(r.status, 1) << "the empty file was refused";
  EXPECT_NE(r.err.find((root / "sub" / "empty.txt").string() + "\t文件尺寸超出范围(0)"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find((root / "sub" / "深" / "d.pdf").string() + "\t上传成功"), std::string::npos) << r.out;
  // On the disk, c.bin is expected as "c.bin.ke". Empty local folders such as "空" are still made
  // there.
  const std::map<std::string, std::string> expected = {
      {"我的 文件/", ""},
      {"我的 文件/a b.txt", sha256_of("top file")},
      {"我的 文件/sub/", ""},
      {"我的 文件/sub/c.bin.ke", sha256_of(std::string(5000, 'c'))},
      {"我的 文件/sub/空/", ""},
      {"我的 文件/sub/深/", ""},
      {"我的 文件/sub/深/d.pdf", sha256_of("%PDF deep")},
  };
  EXPECT_EQ(disk_tree(into.id), expected);
  // Checks every recorded upload's form field "name", so the refused file was never sent, not just
  // reported.
  for (const auto& u : upload_requests(server()))
    EXPECT_NE(form_field(u.body, "name"), "empty.txt") << "a refused file is never sent";

  // Again: the folders there are used, not made a second time.
  fs::remove(root / "sub" / "empty.txt");
  // The folder id is given without "/" this time; with the empty file gone the run exits 0.
  ProgramResult again = cli({"put", root.string(), "--folder", std::to_string(into.id)});
  EXPECT_EQ(again.status, 0) << again.err;
  int subs = 0;
  // Counts this account's undeleted folders named "sub". Exactly one means the second run reused
  // the folder instead of making another.
  for (const auto& f : server().folders()) subs += f.owner == account_ && f.name == "sub" && !f.deleted;
  EXPECT_EQ(subs, 1);
}

}  // namespace
}  // namespace quarrow::testing
