// Share passwords holding "+", "&" and "%": set with passwd, shown by share,
// and the program's own share texts imported back with import --download.
#include <gtest/gtest.h>

#include "download_support.h"
#include "e2e_fixture.h"
#include "run_program.h"

namespace quarrow::testing {
namespace {

// A fixture that runs the CLI with the fixture's program_environment and feeds text on stdin.
class CliSharePasswordTest : public E2eTest {
 protected:
  ProgramResult cli(std::vector<std::string> args, const std::string& input = {}) {
    return run_program(QUARROW_CLI_BINARY, args, program_environment(), input);
  }
  // The folder that import --download writes into.
  TempDir save_dir_;
};

TEST_F(CliSharePasswordTest, PasswordsWithFormCharactersOpenTheirOwnShares) {
  std::string account;
  new_user("sharepw", &account, "pass1234");
  const std::string file_bytes = test::generated_bytes(test::Pattern::dense, 0, 300000);
  const std::string inner_bytes = "inside the locked folder";
  auto file = server().create_file(account, "锁住.bin", file_bytes);
  auto folder = server().create_folder(account, "锁住的文件夹");
  server().create_file(account, "里面.txt", inner_bytes, folder.id);
  ASSERT_EQ(cli({"login", account, "--password-stdin"}, "pass1234\n").status, 0);

  const std::string file_id = std::to_string(file.id), folder_id = std::to_string(folder.id) + "/";
  // In form encoding "+" stands for a space and "&" separates fields, and "%41" and "%2B" look
  // like percent escapes. Any extra or missing encoding step would therefore change the password.
  ProgramResult set = cli({"passwd", file_id, "on", "a+b&c%41"});
  ASSERT_EQ(set.status, 0) << set.err;
  set = cli({"passwd", folder_id, "on", "x+y&z%2B"});
  ASSERT_EQ(set.status, 0) << set.err;
  // The server must hold each password exactly as typed.
  EXPECT_EQ(server().file(file.id)->pwd, "a+b&c%41");
  EXPECT_EQ(server().folder(folder.id)->pwd, "x+y&z%2B");

  const ProgramResult file_text = cli({"share", file_id});
  const ProgramResult folder_text = cli({"share", folder_id});
  ASSERT_EQ(file_text.status, 0) << file_text.err;
  ASSERT_EQ(folder_text.status, 0) << folder_text.err;
  // The share text shows the password after "密码:" unchanged, so the same text can be imported
  // below.
  EXPECT_NE(file_text.out.find("密码:a+b&c%41"), std::string::npos) << file_text.out;
  EXPECT_NE(folder_text.out.find("密码:x+y&z%2B"), std::string::npos) << folder_text.out;

  // Both share texts are piped in through "-" at once. The download only succeeds if each password
  // is sent in a form the share host accepts.
  ProgramResult imported =
      cli({"import", "-", "--download", "-o", save_dir_.path().string()}, file_text.out + folder_text.out);
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(sha256_file(save_dir_ / "锁住.bin"), sha256_of(file_bytes));
  // The folder's file arriving shows the folder share's password was accepted too.
  EXPECT_EQ(sha256_file(save_dir_ / "里面.txt"), sha256_of(inner_bytes));
}

}  // namespace
}  // namespace quarrow::testing
