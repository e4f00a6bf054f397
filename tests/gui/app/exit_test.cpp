// The exit never waits on the network, nor on a message: a request to a host
// that takes the connection and never answers is under way ("复制文件直链", a
// download run resolving its link) when "退出云盘" or SIGTERM comes, and the
// program has ended within 2 s; the expired session's message opens while the
// program goes on to LoginWindow.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/download/list_format.h"
#include "desktop_fixture.h"
#include "gui/download/download_controller.h"
#include "task_views.h"
#include "exec_environment.h"

namespace quarrow::testing {
namespace {

// Takes every connection and never answers, until it goes.
class SilentHost {
 public:
  SilentHost() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!ending_) {
        pollfd fd{listener_, POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        held_[accepted_ % kHeld] = connection;
        ++accepted_;
      }
    });
  }
  ~SilentHost() {
    ending_ = true;
    thread_.join();
    for (int i = 0; i < std::min<int>(accepted_, kHeld); ++i) ::close(held_[i]);
    ::close(listener_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int accepted() const { return accepted_; }

 private:
  static constexpr int kHeld = 16;
  int listener_ = -1;
  int port_ = 0;
  int held_[kHeld] = {};
  std::atomic<int> accepted_{0};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

class ExitTest : public DesktopTest {
 protected:
  gui::MainWindow* logged_in() {
    std::string account;
    const std::string cookie = new_user("exit", &account);
    save_login(account, cookie);
    config::config_write("超级列表框"_t, "超级列表框_下载列表"_t, "");  // no rows from the case before
    config::config_write("下载设置"_t, "选择框_添加后立即开始"_t, "假"_t);  // the command starts the task
    start();
    return wait_for_main_window();
  }
  static void command(gui::MainWindow* w, QAction* action) {
    settle();
    select_row(w->download_list(), 0);
    emit w->download_list()->customContextMenuRequested(QPoint(2, 2));
    w->downloading_menu().menu->hide();
    action->trigger();
  }
};

TEST_F(ExitTest, QuittingDoesNotWaitOnARequestThatGetsNoAnswer) {
  struct Case {
    const char* name;
    QAction* gui::DownloadingMenu::*command;
  };
  const Case cases[] = {
      {"复制文件直链", &gui::DownloadingMenu::copy_direct},
      {"a download run resolving its link", &gui::DownloadingMenu::start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentHost silent;
    gui::MainWindow* w = logged_in();
    ASSERT_NE(w, nullptr);
    download::Task task;
    task.name = "x.zip"_t;
    task.size_text = "等待计算"_t;
    task.link = as_text(silent.url("/iquiet"));
    task.folder = run_dir_.text();
    download::DownloadEngine& engine = w->downloads()->engine();
    engine.add(task);
    command(w, w->downloading_menu().*c.command);
    ASSERT_TRUE(wait_for([&] { return silent.accepted() > 0; })) << "the request is under way";

    w->tray_menu().exit->trigger();
    QElapsedTimer clock;
    clock.start();
    if (c.command == &gui::DownloadingMenu::start) {
      // A task under way: the program asks first, and No would keep it.
      QMessageBox* question = nullptr;
      ASSERT_TRUE(wait_for([&] { return finished_ || (question = w->findChild<QMessageBox*>("消息框_退出提示")); }));
      ASSERT_NE(question, nullptr) << "ended without asking";
      EXPECT_NE(question->text().toStdString().find("还有 1 个任务正在下载"), std::string::npos);
      EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::No));
      clock.restart();
      question->button(QMessageBox::Yes)->click();
    }
    ASSERT_TRUE(wait_for([&] { return finished_; }));
    drain();  // what the program's end waits for: its pools
    EXPECT_EQ(download::decode_list(config::config_read("超级列表框"_t, "超级列表框_下载列表"_t)).size(), 1u)
        << "the task is kept for the next start";
    EXPECT_LT(clock.elapsed(), 2000);
    RecordProperty(std::string("exit_ms_") + (&c == &cases[0] ? "copy_direct" : "run"), static_cast<int>(clock.elapsed()));
    app_.reset();
  }
}

// The same as a process of its own, ended by SIGTERM as a session's end does.
TEST_F(ExitTest, SigtermDoesNotWaitOnARequestThatGetsNoAnswer) {
  SilentHost silent;
  std::string account;
  const std::string cookie = new_user("sigexit", &account);
  save_login(account, cookie);
  ExecEnvironment environment({{"QUARROW_TEST_CHILD", "copy-direct-link"},
                               {"QUARROW_TEST_LINK", silent.url("/iquiet")},
                               {"QUARROW_DISK_HOST", disk_url()},
                               {"QUARROW_SHARE_HOST", share_url()},
                               {"QUARROW_RUN_DIR", run_dir_.path().string()}});
  const pid_t child = ::fork();
  if (child == 0) {
    ::execle("/proc/self/exe", "gui_tests", static_cast<char*>(nullptr), environment.envp());
    ::_exit(127);
  }
  ASSERT_TRUE(wait_for([&] { return silent.accepted() > 0; }, 60000)) << "the request is under way";
  const auto signalled = std::chrono::steady_clock::now();
  ::kill(child, SIGTERM);
  int status = -1;
  ASSERT_TRUE(wait_for([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
  EXPECT_LT(took.count(), 2000);
  RecordProperty("sigterm_ms", static_cast<int>(took.count()));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The message of an expired session opens on LoginWindow without a loop of
// its own: the program is at LoginWindow while it is still up.
TEST_F(ExitTest, TheExpiredSessionsMessageDoesNotHoldTheProgram) {
  std::string account;
  const std::string cookie = new_user("expiry", &account);
  save_login(account, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  auto box_up = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) return box;
    return static_cast<QMessageBox*>(nullptr);
  };
  // Seen from a timer, which also runs inside a nested loop.
  bool both = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { both = both || (box_up() && login_window() && !main_window()); });
  watch.start(20);
  // A box left up by a nested loop would hold the test: it goes after 15 s.
  QTimer::singleShot(15000, [&] {
    if (QMessageBox* box = box_up()) box->close();
  });
  server().expire_sessions(account);
  w->disk_browser()->refresh();
  ASSERT_TRUE(wait_for([&] { return both; }, 20000)) << "LoginWindow came while the message was up";
  QMessageBox* box = box_up();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(), "登录已过期，请重新登录。");
  EXPECT_EQ(box->windowTitle().toStdString(), "提示");
  box->close();
}

}  // namespace
}  // namespace quarrow::testing
