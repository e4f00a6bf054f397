// The settings record against the configuration file: defaults of a fresh
// one, what hand edits and older files give, and saves that touch only what
// changed.
#include "core/config/settings.h"

#include <gtest/gtest.h>

#include <set>

#include "core/config/run_dir.h"
#include "core/text/codepage.h"
#include "temp_dir.h"

namespace quarrow::config {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { set_run_dir(dir_.text()); }
  testing::TempDir dir_;
};

TEST_F(SettingsTest, AFreshConfigurationResumesAndRunsThreeAtOnce) {
  const Settings s = load_settings();
  EXPECT_TRUE(s.resume);
  EXPECT_EQ(s.jobs, 3);
  EXPECT_EQ(s.connections, 1);
  EXPECT_TRUE(s.start_when_added);
  EXPECT_FALSE(s.fixed_dir);
  EXPECT_EQ(s.fixed_folder, default_download_dir());
}

TEST_F(SettingsTest, StoredValuesWinAndNumbersStayInTheirRange) {
  testing::write_file(dir_ / "config", util::utf8_to_gbk("[下载设置]\r\n选择框_启动断点续载=假\r\n"
                                                         "编辑框_分段下载=99\r\n编辑框_同时下载=0\r\n"
                                                         "选择框_智能处理ke扩展名=真\r\n编辑框_固定下载储存位置=/x/\r\n")
                                           .bytes());
  const Settings s = load_settings();
  EXPECT_FALSE(s.resume) << "a configuration holding the key keeps its value";
  EXPECT_EQ(s.connections, 8);
  EXPECT_EQ(s.jobs, 1);
  EXPECT_TRUE(s.smart_ke);
  EXPECT_EQ(s.fixed_folder, "/x/");
}

TEST_F(SettingsTest, ASaveWritesOnlyWhatChanged) {
  const Settings before = load_settings();
  // Another program changes a key meanwhile.
  ASSERT_TRUE(config_write("下载设置"_t, "编辑框_分段下载"_t, "4"));
  Settings now = before;
  now.jobs = 5;
  ASSERT_TRUE(save_settings(now, before));
  const Settings read = load_settings();
  EXPECT_EQ(read.jobs, 5);
  EXPECT_EQ(read.connections, 4) << "the other program's change stays";
  const std::string file = util::gbk_to_utf8(Text::from_bytes(testing::read_file(dir_ / "config")));
  EXPECT_EQ(file.find("启动断点续载"), std::string::npos) << "unchanged keys are not written: " << file;
}

TEST_F(SettingsTest, EveryKeyIsNamedOnce) {
  std::set<std::pair<Text, Text>> seen;
  for (const SettingKey& key : setting_keys())
    EXPECT_TRUE(seen.insert({key.section, key.name}).second) << key.name;
}

}  // namespace
}  // namespace quarrow::config
