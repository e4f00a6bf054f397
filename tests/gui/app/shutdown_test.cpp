// The window goes while downloads run: a log-out, an expired session or
// SIGTERM, during a transfer, alone or beside a task that failed. The engine's
// threads are joined every time (the sanitizers watch the rest), the tasks and
// the partial file stay, and the next start resumes the file where it stopped
// by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

#include "core/config/config_store.h"
#include "core/download/list_format.h"
#include "core/download/partial_file.h"
#include "core/download/task_rows.h"
#include "desktop_fixture.h"
#include "file_hash.h"
#include "gui/download/download_controller.h"
#include "task_views.h"
#include "exec_environment.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;

class ShutdownTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    cookie_ = new_user("shutdown", &account_);
    save_login(account_, cookie_);
    config::config_write("下载设置"_t, "选择框_启动断点续载"_t, "真"_t);
  }

  // The saved download list, queued: a dead link first when asked, then a
  // big file sent slowly enough to be caught in the middle.
  void queue(bool dead_link_first) {
    file_ = server().create_generated_file(account_, "big.bin", kSize);
    link_ = as_text(share_url() + "/" + file_.key);
    download::ListRows rows;
    auto queued = [&](int number, const Text& name, const Text& link) {
      download::Task t;
      t.number = number;
      t.name = name;
      t.size_text = "等待计算"_t;
      t.link = link;
      t.folder = save_dir_.text();
      t.state = download::TaskState::waiting;
      rows.push_back(download::saved_cells(t, download::TaskList::download));
    };
    if (dead_link_first) queued(1, "dead.bin", as_text(share_url() + "/inowhere"));
    queued(2, "big.bin", link_);
    config::config_write("超级列表框"_t, "超级列表框_下载列表"_t, download::encode_list(rows));
    server().add_fault({"rate", "400000", "share", "/dl/", 1});
  }

  // A partial file of the big one, as an earlier run left it.
  void leave_partial(uint64_t bytes) {
    write_file(path(), test::generated_bytes(test::Pattern::dense, 0, bytes));
    ASSERT_TRUE(download::write_record(save_dir_.text() + "big.bin", {link_, static_cast<int64_t>(kSize)}));
  }

  fs::path path() const { return save_dir_ / "big.bin"; }
  uint64_t partial_size() const { return fs::exists(path()) ? fs::file_size(path()) : 0; }

  static bool dead_link_failed(gui::MainWindow* w) {
    for (const download::Task& t : w->downloads()->engine().tasks(download::TaskList::download))
      if (t.name == "dead.bin" && t.state == download::TaskState::failed) return true;
    return false;
  }

  // A message box is up; the expired session's own (it opens on LoginWindow
  // without waiting) does not count.
  static bool message_up() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box->text() != kExpired) return true;
    return false;
  }
  static inline const QString kExpired = QString::fromUtf8("登录已过期，请重新登录。");

  // What must hold once the window has gone: the tasks saved, the partial
  // file kept with its record.
  void expect_kept(size_t rows, uint64_t at_least) {
    const download::ListRows saved =
        download::decode_list(config::config_read("超级列表框"_t, "超级列表框_下载列表"_t));
    ASSERT_EQ(saved.size(), rows);
    EXPECT_EQ(saved.back().at(4), link_);
    EXPECT_GE(partial_size(), at_least);
    EXPECT_LT(partial_size(), kSize);
    EXPECT_TRUE(download::read_record(save_dir_.text() + "big.bin"));
  }

  // The next start: logged in again, the run resumes the partial file and
  // completes it byte for byte.
  void expect_resumes(uint64_t partial) {
    app_.reset();
    cookie_ = server().create_session(account_);  // the session ended with the window
    save_login(account_, cookie_);
    server().clear_faults();
    server().clear_request_log();
    const size_t finished_before =
        download::decode_list(config::config_read("超级列表框"_t, "超级列表框_下载完成"_t)).size();
    start();
    gui::MainWindow* w = wait_for_main_window();
    ASSERT_NE(w, nullptr);
    // Nothing clicked: the task that ran when the window went runs again.
    ASSERT_TRUE(wait_for([&] { return row_count(w->completed_list()) == static_cast<int>(finished_before) + 1; }, 30000));
    std::vector<test::LoggedRequest> files;
    for (const auto& r : server().request_log(test::Host::share))
      if (r.target.rfind("/dl/", 0) == 0) files.push_back(r);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].header("Range").value_or(""), "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(file_sha256(path()), sha256_hex(test::generated_bytes(test::Pattern::dense, 0, kSize)));
  }

  static constexpr uint64_t kSize = 3 << 20;
  std::string account_, cookie_;
  test::FileInfo file_;
  Text link_;
  TempDir save_dir_;
};

enum class Leave { log_out, expired_session };

// In process: the log-out button, and a session the service no longer accepts.
TEST_F(ShutdownTest, TheWindowGoesDuringARun) {
  struct Case {
    const char* name;
    Leave leave;
    bool message_up;
  };
  const Case cases[] = {
      {"log-out during a transfer", Leave::log_out, false},
      {"expired session during a transfer", Leave::expired_session, false},
      {"log-out beside a failed task", Leave::log_out, true},
      {"expired session beside a failed task", Leave::expired_session, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(save_dir_.path());
    fs::create_directories(save_dir_.path());
    cookie_ = server().create_session(account_);
    save_login(account_, cookie_);
    queue(c.message_up);
    if (c.message_up) leave_partial(500000);
    start();
    gui::MainWindow* w = wait_for_main_window();
    ASSERT_NE(w, nullptr);
    if (c.message_up) ASSERT_TRUE(wait_for([&] { return dead_link_failed(w); }));
    ASSERT_TRUE(wait_for([&] { return partial_size() > (c.message_up ? 600000 : 300000); }, 20000));

    MessageAnswerer answerer;
    answerer.only("登录已过期，请重新登录。");
    if (c.leave == Leave::log_out) {
      w->findChild<QPushButton*>("按钮_退出登录")->click();
    } else {
      server().expire_sessions(account_);
      w->disk_browser()->refresh();
    }
    ASSERT_TRUE(wait_for([&] { return login_window() && !main_window(); }));
    EXPECT_FALSE(message_up()) << "a failed task asks nothing";
    const uint64_t kept = partial_size();
    expect_kept(c.message_up ? 2 : 1, c.message_up ? 500000 : 300000);
    expect_resumes(kept);
    app_.reset();
  }
}

// The program in a process of its own, ended by SIGTERM as a desktop session
// ends it: it exits cleanly (a sanitizer report would change its status).
TEST_F(ShutdownTest, SigtermDuringARun) {
  for (bool with_message : {false, true}) {
    SCOPED_TRACE(with_message ? "beside a failed task" : "during a transfer");
    fs::remove_all(save_dir_.path());
    fs::create_directories(save_dir_.path());
    fs::remove(run_dir_.path() / "message-shown");
    cookie_ = server().create_session(account_);
    save_login(account_, cookie_);
    queue(with_message);
    if (with_message) leave_partial(400000);

    ExecEnvironment environment({{"QUARROW_TEST_CHILD", "download-run"},
                                 {"QUARROW_DISK_HOST", disk_url()},
                                 {"QUARROW_SHARE_HOST", share_url()},
                                 {"QUARROW_RUN_DIR", run_dir_.path().string()}});
    pid_t child = ::fork();
    if (child == 0) {
      ::execle("/proc/self/exe", "gui_tests", static_cast<char*>(nullptr), environment.envp());
      ::_exit(127);
    }
    ASSERT_TRUE(wait_for([&] { return partial_size() > (with_message ? 700000 : 300000); }, 30000));
    EXPECT_FALSE(fs::exists(run_dir_.path() / "message-shown")) << "a failed task asks nothing";
    ::kill(child, SIGTERM);
    int status = -1;
    ASSERT_TRUE(wait_for([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const uint64_t kept = partial_size();
    expect_kept(with_message ? 2 : 1, with_message ? 400000 : 300000);
    expect_resumes(kept);
    app_.reset();
  }
}

}  // namespace
}  // namespace quarrow::testing
