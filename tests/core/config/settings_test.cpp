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

// Each test gets a temporary directory of its own as the run directory, so the configuration file
// that `load_settings`, `save_settings` and `config_write` use, `dir_ / "config"`, is never shared
// between tests.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { set_run_dir(dir_.text()); }
  testing::TempDir dir_;
};

// Nothing is written before loading, so every field here comes from the loader's defaults; the
// fixed folder's default is whatever `default_download_dir()` gives.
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
  // The file is written in GBK with CRLF line ends, as the loader reads it. It holds out-of-range
  // numbers on purpose: 99 connections must come back as 8 and 0 jobs as 1, the two ends of those
  // ranges.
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

// A save is a diff of two records, `now` against `before`, rather than a rewrite of the whole
// file.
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
  // `resume` is equal in both records, so its key must be absent from the file, which holds only
  // what `config_write` and this save wrote.
  EXPECT_EQ(file.find("启动断点续载"), std::string::npos) << "unchanged keys are not written: " << file;
}

// `insert(...).second` is false on a repeated section and name pair, which fails the expectation
// and prints the repeated name.
TEST_F(SettingsTest, EveryKeyIsNamedOnce) {
  std::set<std::pair<Text, Text>> seen;
  for (const SettingKey& key : setting_keys())
    EXPECT_TRUE(seen.insert({key.section, key.name}).second) << key.name;
}

}  // namespace
}  // namespace quarrow::config

namespace quarrow::config {
namespace {

// The out-of-range values clamp: -5 to 0, the huge download limit to `kMaxLimitKb`, hour 30 to 23,
// and day mask 1000 to 0x7f. The alternative upload limit and the schedule switch are absent from
// the file, so they take their defaults.
TEST_F(SettingsTest, SpeedLimitsAreKeptInTheirSectionAndBroughtIntoRange) {
  testing::write_file(dir_ / "config", util::utf8_to_gbk("[限速设置]\r\n编辑框_下载限速=2048\r\n"
                                                         "编辑框_上传限速=-5\r\n编辑框_备用下载限速=99999999999\r\n"
                                                         "选择框_备用限速=真\r\n选择框_限速计划星期=1000\r\n"
                                                         "编辑框_限速计划开始=22\r\n编辑框_限速计划结束=30\r\n")
                                           .bytes());
  Settings s = load_settings();
  EXPECT_EQ(s.download_limit, 2048);
  EXPECT_EQ(s.upload_limit, 0);
  EXPECT_EQ(s.alt_download_limit, kMaxLimitKb);
  EXPECT_EQ(s.alt_upload_limit, 128) << "absent: the default";
  EXPECT_TRUE(s.alt_limits);
  EXPECT_FALSE(s.limit_schedule);
  EXPECT_EQ(s.schedule_days, 0x7f);
  EXPECT_EQ(s.schedule_from, 22);
  EXPECT_EQ(s.schedule_to, 23);
  // Only `upload_limit` and `limit_schedule` differ from `before`, so only those are saved; the
  // 2048 read back afterwards is the line already in the file.
  const Settings before = s;
  s.upload_limit = 64;
  s.limit_schedule = true;
  ASSERT_TRUE(save_settings(s, before));
  const Settings again = load_settings();
  EXPECT_EQ(again.upload_limit, 64);
  EXPECT_TRUE(again.limit_schedule);
  EXPECT_EQ(again.download_limit, 2048);
}

}  // namespace
}  // namespace quarrow::config
