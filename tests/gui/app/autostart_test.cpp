// "开机启动": the settings box writes and removes the XDG autostart entry, and
// "quarrow --tray" starts with the window in the tray.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QCheckBox>

#include <fstream>
#include <sstream>

#include "core/config/autostart.h"
#include "desktop_fixture.h"
#include "temp_dir.h"

namespace quarrow::testing {
namespace {

// Each test gets a temporary XDG_CONFIG_HOME, and the value from before the test is put back
// afterwards.
class AutostartTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (const char* old = ::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
  }
  void TearDown() override {
    DesktopTest::TearDown();
    // An empty saved_ stands for a variable that was not set, so it is unset again.
    if (saved_.empty()) ::unsetenv("XDG_CONFIG_HOME");
    else ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
  }
  TempDir config_;
  std::string saved_;
  // new_user fills account_, which save_login then stores so the program starts already logged in.
  std::string account_;
};

TEST_F(AutostartTest, TheBoxWritesAndRemovesTheEntry) {
  save_login(account_, new_user("auto", &account_));
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  QCheckBox* box = w->settings_page()->autostart_box;
  const std::filesystem::path entry = config_.path() / "autostart" / "quarrow.desktop";
  // The entry path follows XDG_CONFIG_HOME, so it must land in this test's temporary directory.
  EXPECT_EQ(config::autostart_entry_path(), entry.string());
  ASSERT_FALSE(box->isChecked());
  box->click();
  ASSERT_TRUE(std::filesystem::exists(entry));
  std::stringstream text;
  text << std::ifstream(entry).rdbuf();
  // The entry must start with the desktop entry group and launch the program with --tray.
  EXPECT_NE(text.str().find("\nExec=quarrow --tray\n"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().rfind("[Desktop Entry]\n", 0), 0u);
  EXPECT_TRUE(box->isChecked());
  box->click();
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(box->isChecked());
}

TEST_F(AutostartTest, StartsInTheTray) {
  save_login(account_, new_user("tray", &account_));
  // The App is built by hand rather than with start() so start_in_tray can be set before it
  // starts.
  app_ = std::make_unique<gui::App>();
  app_->start_in_tray = true;
  app_->start();
  // Waiting for the first activation means the window has had its chance to appear before
  // visibility is checked.
  ASSERT_TRUE(wait_for([&] { return main_window() && main_window()->first_activation_done(); }));
  EXPECT_FALSE(main_window()->isVisible()) << "in the tray, not on the screen";
  main_window()->show_main_window();
  EXPECT_TRUE(main_window()->isVisible());
}

}  // namespace
}  // namespace quarrow::testing
