/*
 * Tests the configuration store inside the test process. SetUp points set_run_dir at a fresh
 * temporary directory, so config_read, config_write and config_remove all work on its "config"
 * file, and file() returns that file's raw bytes. The cases cover: a missing file and its creation
 * with mode 0600; names matched without regard to case while other lines survive; long and unusual
 * values; a write cut off before its rename; and line breaks inside a value.
 */
#include "core/config/config_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/config/run_dir.h"
#include "temp_dir.h"
#include "core/text/codepage.h"

namespace quarrow::config {
namespace {

class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { set_run_dir(dir_.text()); }
  std::string file() const { return testing::read_file(dir_ / "config"); }

  testing::TempDir dir_;
};

TEST_F(ConfigStoreTest, MissingFileReadsDefaultsAndWriteCreatesItPrivately) {
  // A key that is missing returns the given default, or "" when no default is given.
  EXPECT_EQ(config_read("配置"_t, "ck", "fallback"), "fallback");
  EXPECT_EQ(config_read("配置"_t, "ck"), "");
  config_write("配置"_t, "ck", "");
  // A key that is present with an empty value is not missing, so the default is not used.
  EXPECT_EQ(config_read("配置"_t, "ck", "fallback"), "");  // present with an empty value

  struct stat st;
  ASSERT_EQ(::stat((dir_ / "config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(util::utf8_to_gbk(file()).size(), file().size()) << "written in GB18030";
  // A file the store creates uses LF line endings: a section header, then key=value.
  EXPECT_EQ(file(), util::utf8_to_gbk("[配置]\nck=\n").bytes());
}

TEST_F(ConfigStoreTest, NamesIgnoreCaseAndOtherLinesSurvive) {
  testing::write_file(dir_ / "config",
                      "; a comment\r\n[Other]\r\nkeep=1\r\nstray line\r\n\r\n[Settings]\r\nWidth=10\r\n");
  EXPECT_EQ(config_read("settings", "WIDTH"), "10");
  config_write("SETTINGS", "width", "20");
  config_write("Settings", "Height", "30");
  config_write("New", "k", "v");
  config_remove("other", "KEEP");
  config_remove("absent", "x");
  // The CRLF endings are kept and each key line takes the case of its latest write ("width").
  // Height is added at the end of its section, and the new section follows after a blank line.
  // Only the keep line is removed, and removing from an absent section changes nothing.
  EXPECT_EQ(file(),
            "; a comment\r\n[Other]\r\nstray line\r\n\r\n[Settings]\r\nwidth=20\r\nHeight=30\r\n\r\n[New]\r\nk=v\r\n");
}

TEST_F(ConfigStoreTest, ValuesComeBackWhole) {
  const Text values[] = {
      Text::filled(200000, 'A'),  // far beyond any fixed read buffer
      "  leading and trailing  ",
      "\"quoted\"",
      "a=b=c",
      "下载设置/路径 😀"_t,
  };
  for (const auto& value : values) {
    SCOPED_TRACE(value.substr(0, 40));
    config_write("超级列表框"_t, "超级列表框_下载列表"_t, value);
    EXPECT_EQ(config_read("超级列表框"_t, "超级列表框_下载列表"_t), value);
  }
}

TEST_F(ConfigStoreTest, AWriteInterruptedBeforeTheRenameLeavesTheOldFile) {
  config_write("配置"_t, "账号"_t, "old");
  const std::string before = file();
  // ASSERT_EXIT runs the block in a child process, so the hook and its exit at status 7 never
  // touch this process. Only the files the child left behind are visible afterwards.
  ASSERT_EXIT(
      {
        detail::before_config_rename = [] { ::_exit(7); };
        config_write("配置"_t, "账号"_t, "new");
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(file(), before);
  EXPECT_EQ(config_read("配置"_t, "账号"_t), "old");
  config_write("配置"_t, "账号"_t, "newer");  // a stray temporary file does not get in the way
  EXPECT_EQ(config_read("配置"_t, "账号"_t), "newer");
}

TEST_F(ConfigStoreTest, LineBreaksInAValueCannotSplitTheEntry) {
  config_write("s", "k", "one\r\ntwo");
  config_write("s", "other", "x");
  // Each of the two break characters becomes a space, so "one\r\ntwo" reads back as "one  two" and
  // the next key stays separate.
  EXPECT_EQ(config_read("s", "k"), "one  two");
  EXPECT_EQ(config_read("s", "other"), "x");
}

}  // namespace
}  // namespace quarrow::config
