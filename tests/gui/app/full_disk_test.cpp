// The run directory on a small file system of its own (a tmpfs), filled up:
// the saves that fail leave the old configuration whole and are said once,
// in the status line and a notification, without a box; they go through
// again once something changes after space came back; and SIGTERM ends the
// program at once, with what it could not save on stderr. Mounting needs
// root; elsewhere these tests say so and skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/config/run_dir.h"
#include "core/download/list_format.h"
#include "child_process.h"
#include "desktop_fixture.h"
#include "gui/download/download_controller.h"
#include "task_views.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

class SmallDisk {
 public:
  SmallDisk() {
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") == 0) mounted_ = true;
    else why_not_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const TempDir& dir() const { return dir_; }
  // Takes every byte left.
  void fill() {
    std::ofstream out(dir_ / "filler", std::ios::binary);
    const std::string block(4096, '\0');
    while (out.write(block.data(), block.size()) && out.flush()) {
    }
  }
  void make_room() { fs::remove(dir_ / "filler"); }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_not_;
};

class FullDiskTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (!disk_.mounted())
      GTEST_SKIP() << "a small tmpfs for the run directory needs root (CAP_SYS_ADMIN) to mount: " << disk_.why_not();
    config::set_run_dir(disk_.dir().text());
    std::string account;
    const std::string cookie = new_user("full", &account);
    save_login(account, cookie);
  }
  void TearDown() override {
    app_.reset();  // before its run directory goes
    DesktopTest::TearDown();
  }
  std::string configuration() const { return read_file(disk_.dir() / "config"); }
  static void add_row(gui::MainWindow* w, const std::string& name) {
    download::Task task;
    task.name = as_text(name);
    task.size_text = "等待计算"_t;
    task.link = "http://example.invalid/i1"_t;
    task.folder = "/tmp/"_t;
    download::DownloadEngine& engine = w->downloads()->engine();
    engine.pause({engine.add(task)});
    settle();
  }
  size_t saved_rows() const {
    return download::decode_list(config::config_read("超级列表框"_t, "超级列表框_下载列表"_t)).size();
  }

  SmallDisk disk_;
};

TEST_F(FullDiskTest, FailedSavesKeepTheOldConfigurationAndAreSaidOnce) {
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  std::vector<std::string> notices;
  w->show_notification = [&](const QString& title, const QString& text) {
    notices.push_back(title.toStdString() + ": " + text.toStdString());
  };
  add_row(w, "first.zip");
  ASSERT_TRUE(wait_for([&] { return saved_rows() == 1; }));
  const std::string before = configuration();

  disk_.fill();
  add_row(w, "second.zip");
  QStatusBar* status = w->status_line();
  auto* line = status->findChild<QLabel*>("标签_保存状态");
  ASSERT_TRUE(wait_for([&] { return status->isVisible(); }));
  EXPECT_EQ(line->text().toStdString().rfind("无法保存配置（下载列表）：", 0), 0u) << line->text().toStdString();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("无法保存配置: 无法保存配置（下载列表）", 0), 0u) << notices[0];
  EXPECT_TRUE(QApplication::activeModalWidget() == nullptr) << "no box";

  // A settings change fails too: said, once for it; again, and nothing new is said.
  QCheckBox* resume = w->settings_page()->resume_box;
  const bool ticked_at_first = resume->isChecked();
  resume->click();
  EXPECT_NE(line->text().toStdString().find("无法保存配置（设置和窗口位置）"), std::string::npos);
  resume->click();
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_EQ(configuration(), before) << "the old configuration is whole";

  // Space again: the next change saves everything, and the line goes.
  disk_.make_room();
  resume->click();
  EXPECT_TRUE(wait_for([&] { return !status->isVisible(); }));
  EXPECT_EQ(saved_rows(), 2u) << "the lists went with the settings";
  EXPECT_EQ(config::config_read("下载设置"_t, "选择框_启动断点续载"_t), ticked_at_first ? "假"_t : "真"_t)
      << "three clicks leave the box changed";
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(FullDiskTest, SigtermEndsAtOnceAndSaysWhatItCouldNotSave) {
  TempDir runtime;
  server().clear_request_log();
  ChildProcess program({QUARROW_BINARY}, std::map<std::string, std::string>{{"QUARROW_DISK_HOST", disk_url()},
                                          {"QUARROW_SHARE_HOST", share_url()},
                                          {"QUARROW_RUN_DIR", disk_.dir().path().string()},
                                          {"XDG_RUNTIME_DIR", runtime.path().string()},
                                          {"QT_QPA_PLATFORM", "offscreen"},
                                          {"ASAN_OPTIONS", "detect_leaks=0"}});
  // MainWindow's first activation lists the root folder.
  std::string said;
  ASSERT_TRUE(wait_for([&] {
    said += program.errors();  // read as it comes: a full pipe would hold the program
    for (const auto& r : server().request_log())
      if (r.target.rfind("/doupload.php", 0) == 0) return true;
    return false;
  }, 60000)) << said;
  disk_.fill();
  const std::string before = configuration();

  const auto signalled = std::chrono::steady_clock::now();
  ::kill(program.pid(), SIGTERM);
  int status = -1;
  ASSERT_TRUE(wait_for([&] {
    said += program.errors();
    return !program.running(&status);
  }, 30000));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
  EXPECT_LT(took.count(), 5000);
  RecordProperty("sigterm_ms", static_cast<int>(took.count()));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  said += program.errors();
  EXPECT_NE(said.find("quarrow: 无法保存配置（设置和窗口位置）："), std::string::npos) << said;
  EXPECT_EQ(configuration(), before) << "the old configuration is whole";
}

}  // namespace
}  // namespace quarrow::testing
