// A second start shows the window of the program that runs, whatever its state:
// the program itself on an X display of the test's own with a system tray,
// its window found by title; in process, the window states X alone cannot
// show (minimised, with no window manager to minimise it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QWindow>

#include "core/config/scramble.h"
#include "desktop_fixture.h"
#include "run_program.h"
#include "x_display.h"

namespace quarrow::testing {
namespace {

class SecondStartTest : public DesktopTest {
 protected:
  std::map<std::string, std::string> environment(const XDisplay& x) const {
    return {{"QUARROW_DISK_HOST", disk_url()},
            {"QUARROW_SHARE_HOST", share_url()},
            {"QUARROW_RUN_DIR", run_dir_.path().string()},
            {"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DISPLAY", x.name()},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  TempDir runtime_;  // where the running instance listens
};

TEST_F(SecondStartTest, ShowsTheWindowHiddenToTheTrayOrCoveredOnTheDisplay) {
  XDisplay x;
  ASSERT_TRUE(x.ok()) << x.error();
  ASSERT_TRUE(x.provide_tray());
  std::string account;
  const std::string cookie = new_user("second", &account);
  save_login(account, cookie);
  const std::string title = "Quarrow盘 v2.3";

  std::vector<std::string> argv = {QUARROW_BINARY};
  ChildProcess first(argv, environment(x));
  unsigned long window = 0;
  std::string said;  // read as it comes: a full pipe would hold the program
  ASSERT_TRUE(wait_for([&] {
    said += first.errors();
    return (window = x.find_window(title)) && x.viewable(window);
  }, 60000)) << "the main window shows: " << said;

  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"closed to the tray", [&] {
         x.close_window(window);
         ASSERT_TRUE(wait_for([&] { return !x.viewable(window); }, 20000)) << "the close box hides it";
       }},
      {"under another window", [&] {
         x.cover_screen();
         ASSERT_FALSE(x.on_top(window));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.leave();
    ProgramResult second = run_program(QUARROW_BINARY, {}, environment(x), {}, 60);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(wait_for([&] {
      said += first.errors();
      return x.viewable(window) && x.on_top(window) && x.focused(window);
    }, 20000))
        << "viewable " << x.viewable(window) << ", on top " << x.on_top(window) << ", focused " << x.focused(window);
  }
  EXPECT_TRUE(first.running()) << "the first program still runs";
}

// The states the second start meets, in process: the window comes back
// normal and visible every time.
TEST_F(SecondStartTest, ActivationRestoresEveryState) {
  std::string account;
  const std::string cookie = new_user("states", &account);
  save_login(account, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"hidden to the tray", [&] { w->close(); }},
      {"minimised", [&] { w->showMinimized(); }},
      {"minimised, then hidden", [&] { w->showMinimized(); w->hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.leave();
    QCoreApplication::processEvents();
    app_->activate();
    // (The focus is the X test's: this platform activates no window.)
    EXPECT_TRUE(wait_for([&] { return w->isVisible() && !w->isMinimized(); }))
        << "visible " << w->isVisible() << ", minimised " << w->isMinimized();
  }
}

}  // namespace
}  // namespace quarrow::testing
