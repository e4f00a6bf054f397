// The speed limits in the desktop program: the settings page sets the rates
// the transfers take from, the status bar shows the limit in force, the
// status-bar button and the tray switch the alternative pair, and the
// schedule switches it at its hour on a clock the test sets.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <ctime>

#include "desktop_fixture.h"
#include "gui/app/speed_limits.h"

namespace quarrow::testing {
namespace {

// Before each test a new user is made and its login saved, so the program starts logged in.
class SpeedLimitWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    save_login(account_, new_user("limits", &account_));
  }
  std::string account_;
};

// Monday 2024-01-01 at this hour, local time.
std::time_t monday_at(int hour) {
  // The zeroed tm means January, minute 0 and second 0. tm_isdst = -1 lets mktime decide daylight
  // saving, so the given hour stays the local wall-clock hour.
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mday = 1;
  t.tm_hour = hour;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST_F(SpeedLimitWindowTest, TheSettingsPageSetsTheRatesAndTheStatusBarAndTraySwitchThePair) {
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_TRUE(w);
  auto* limits = w->findChild<gui::SpeedLimits*>();
  auto* down = w->findChild<QSpinBox*>("编辑框_下载限速");
  auto* up = w->findChild<QSpinBox*>("编辑框_上传限速");
  auto* label = w->findChild<QLabel*>("标签_限速");
  auto* button = w->findChild<QToolButton*>("按钮_备用限速");
  QAction* tray = w->tray_menu().menu->findChild<QAction*>("备用限速");
  ASSERT_TRUE(limits && down && up && label && button && tray);
  EXPECT_EQ(label->text(), QString::fromUtf8("不限速"));
  EXPECT_EQ(down->text(), QString::fromUtf8("不限"));

  // Spin box values are KiB/s, and rates come out in bytes: 2048 gives 2097152. The label shows
  // 2048 KB/s as 2.0 MB/s, and the download value is stored as its decimal text.
  down->setValue(2048);
  up->setValue(100);
  EXPECT_EQ(limits->downloads()->rate(), 2048 * 1024);
  EXPECT_EQ(limits->uploads()->rate(), 100 * 1024);
  EXPECT_EQ(label->text(), QString::fromUtf8("限速 ↓2.0 MB/s ↑100.0 KB/s"));
  EXPECT_EQ(config::config_read("限速设置"_t, "编辑框_下载限速"_t, {}), "2048");

  // What is no rate cannot be typed in.
  down->selectAll();
  // "-x" over the selected text is no valid entry, so after Return the rate is still 2048 KiB/s.
  QTest::keyClicks(down, "-x");
  QTest::keyClick(down, Qt::Key_Return);
  EXPECT_EQ(limits->downloads()->rate(), 2048 * 1024);

  // The button turns the alternative pair on, with its defaults of 512 and 128 KiB/s. The tray
  // action and the settings check box follow the same state.
  button->click();
  EXPECT_TRUE(w->settings().alt_limits);
  EXPECT_EQ(limits->downloads()->rate(), 512 * 1024) << "the alternative pair's default";
  EXPECT_EQ(label->text(), QString::fromUtf8("备用限速 ↓512.0 KB/s ↑128.0 KB/s"));
  EXPECT_TRUE(tray->isChecked());
  EXPECT_TRUE(w->findChild<QCheckBox*>("选择框_备用限速")->isChecked());
  // The tray action switches back: the button unchecks, 2048 KiB/s returns and the off state is
  // stored.
  tray->trigger();
  EXPECT_FALSE(w->settings().alt_limits);
  EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(limits->downloads()->rate(), 2048 * 1024);
  EXPECT_EQ(config::config_read("限速设置"_t, "选择框_备用限速"_t, {}), "假"_t);
}

TEST_F(SpeedLimitWindowTest, TheScheduleSwitchesThePairAtItsHour) {
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_TRUE(w);
  auto* limits = w->findChild<gui::SpeedLimits*>();
  ASSERT_TRUE(limits);
  std::time_t now = monday_at(19);
  // now is captured by reference, so each later assignment moves the program's clock without real
  // waiting.
  limits->clock = [&now] { return now; };
  w->findChild<QSpinBox*>("编辑框_限速计划开始")->setValue(20);
  w->findChild<QSpinBox*>("编辑框_限速计划结束")->setValue(22);
  w->findChild<QCheckBox*>("选择框_限速计划")->click();
  EXPECT_TRUE(w->settings().limit_schedule);
  // The schedule runs from 20 to 22 and is switched on at 19:00, so the alternative pair stays
  // off.
  EXPECT_FALSE(w->settings().alt_limits) << "19:00 is before its hours";

  // A 20 ms interval makes the schedule check run soon after each change to now.
  limits->schedule_timer()->setInterval(20);
  now = monday_at(20);
  EXPECT_TRUE(wait_for([&] { return w->settings().alt_limits; })) << "switched at 20:00";
  EXPECT_EQ(limits->downloads()->rate(), 512 * 1024);
  EXPECT_TRUE(w->findChild<QLabel*>("标签_限速")->text().startsWith(QString::fromUtf8("备用限速")));
  now = monday_at(22);
  EXPECT_TRUE(wait_for([&] { return !w->settings().alt_limits; })) << "and back at 22:00";
  // At 22:00 the end hour counts as outside the schedule. The normal download rate, never set in
  // this test, reads 0.
  EXPECT_EQ(limits->downloads()->rate(), 0);
}

}  // namespace
}  // namespace quarrow::testing
