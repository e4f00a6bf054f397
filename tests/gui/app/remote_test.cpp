// The desktop program and the remote download list: 远程控制 serving the
// window's list to quarrow-cli (the window answers while its UI thread is
// busy), the desktop program and a daemon refusing each other in words, and
// links given to a second start opening the running window's NewTaskWindow.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "daemon/json_rpc.h"
#include "daemon_process.h"
#include "desktop_fixture.h"
#include "file_hash.h"
#include "gui/app/remote_control.h"
#include "gui/app/single_instance.h"
#include "gui/download/download_controller.h"
#include "run_program.h"

namespace quarrow::testing {
namespace {

namespace fs = std::filesystem;
using daemon::Json;

// Saves a new user's login in SetUp; cli runs quarrow-cli with the same server hosts and run
// directory as the window in this process, on the offscreen platform with leak detection off.
class RemoteTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    save_login(account_, new_user("remote", &account_));
  }
  // QUARROW_RUN_DIR is the run directory this process's window uses, which is where the cli looks
  // for the rpc files.
  std::map<std::string, std::string> environment() const {
    return {{"QUARROW_DISK_HOST", disk_url()},
            {"QUARROW_SHARE_HOST", share_url()},
            {"QUARROW_RUN_DIR", run_dir_.path().string()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
  }
  ProgramResult cli(const std::vector<std::string>& args, const std::string& input = {}) {
    return run_program(QUARROW_CLI_BINARY, args, environment(), input);
  }
  Text share_link(const std::string& name, const std::string& bytes) {
    const test::FileInfo f = server().create_file(account_, name, bytes);
    return as_text(share_url() + "/" + f.key);
  }

  std::string account_;
  TempDir save_dir_;
};

TEST_F(RemoteTest, RemoteControlServesTheWindowsList) {
  config::config_write("下载设置"_t, "编辑框_固定下载储存位置"_t, save_dir_.text());
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  auto* box = find_widget<QCheckBox>("选择框_远程控制");
  auto* address = find_widget<QLineEdit>("编辑框_远程控制地址");
  ASSERT_TRUE(box && address);
  EXPECT_FALSE(box->isChecked()) << "off by default";
  // While remote control is off, the cli exits with 9 and names this test process's pid as the
  // desktop program holding the list.
  EXPECT_EQ(cli({"tasks"}).status, 9);
  EXPECT_NE(cli({"tasks"}).err.find("the desktop program (pid " + std::to_string(::getpid()) + ") keeps the download list"),
            std::string::npos);

  box->click();
  ASSERT_TRUE(wait_for([&] { return fs::exists(run_dir_ / "rpc-address"); }));
  // The token is the first 64 characters of rpc-token and the base is rpc-address up to its
  // newline; the page shows them joined as base#token.
  const std::string token = read_file(run_dir_ / "rpc-token").substr(0, 64);
  std::string base = read_file(run_dir_ / "rpc-address");
  base.erase(base.find('\n'));
  EXPECT_EQ(address->text().toStdString(), base + "#" + token) << "the page's address with its token";
  EXPECT_EQ(config::config_read("配置"_t, "选择框_远程控制"_t), "真"_t);

  // The UI thread waits on the command here: the server and the engine do not need it.
  const std::string bytes(150000, 'r');
  // "-" makes the cli read links from standard input; its output line carries a tab before the
  // task's name.
  ProgramResult added = cli({"add", "-"}, as_utf8(share_link("远程.bin", bytes)) + "\n");
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_NE(added.out.find("\t远程.bin\n"), std::string::npos) << added.out;
  ASSERT_TRUE(wait_for([&] { return w->downloads()->engine().count(download::TaskList::completed) == 1; }, 30000));
  // The file must land in the fixed folder set in the window's configuration, with the same bytes.
  EXPECT_EQ(file_sha256(save_dir_ / "远程.bin"), sha256_hex(bytes)) << "saved into the window's fixed folder";
  const Json lists = Json::parse(cli({"tasks", "--json"}).out);
  ASSERT_EQ(lists["completed"].size(), 1u);
  EXPECT_EQ(lists["completed"][0]["path"], (save_dir_ / "远程.bin").string());

  // The second click turns remote control off: rpc-address goes, the address field empties, and
  // the cli's refusal mentions 远程控制.
  box->click();
  ASSERT_TRUE(wait_for([&] { return !fs::exists(run_dir_ / "rpc-address"); }));
  EXPECT_TRUE(address->text().isEmpty());
  ProgramResult off = cli({"tasks"});
  EXPECT_EQ(off.status, 9);
  EXPECT_NE(off.err.find("远程控制"), std::string::npos) << off.err;
}

TEST_F(RemoteTest, TheDesktopProgramAndADaemonRefuseEachOther) {
  {
    // A daemon takes the run directory first; the desktop program must then refuse with a message
    // naming the daemon's pid, end, and open no window.
    DaemonProcess d(QUARROW_CLI_BINARY, environment());
    ASSERT_TRUE(d.wait_for_url()) << d.err();
    MessageAnswerer answerer;
    start();
    ASSERT_TRUE(answerer.wait_for_message());
    EXPECT_NE(answerer.seen()[0].text.find("quarrow-cli daemon (pid " + std::to_string(d.pid()) + ") 正在保管此运行目录的下载列表"),
              std::string::npos)
        << answerer.seen()[0].text;
    EXPECT_TRUE(wait_for([&] { return finished_; })) << "the desktop program ends";
    EXPECT_TRUE(app_->refused());
    EXPECT_EQ(main_window(), nullptr);
    EXPECT_EQ(login_window(), nullptr);
    EXPECT_EQ(d.stop(), 0);
  }
  // The refused app is dropped before a fresh start, which must then reach the main window.
  app_.reset();
  start();
  ASSERT_NE(wait_for_main_window(), nullptr);
  DaemonProcess refused(QUARROW_CLI_BINARY, environment());
  // In the reverse order the daemon refuses with status 10 and names this process's pid.
  EXPECT_EQ(refused.wait_exit(), 10);
  EXPECT_NE(refused.err().find("the desktop program (pid " + std::to_string(::getpid()) + ") keeps the download list"),
            std::string::npos)
      << refused.err();
}

TEST_F(RemoteTest, LinksOfASecondStartOpenTheRunningWindowsNewTaskWindow) {
  ::setenv("QUARROW_RUN_DIR", run_dir_.path().c_str(), 1);  // the instance's scope is the run directory
  // The instance key is this text within the run directory set just above; serve_instance makes
  // the running window answer a second start.
  gui::SingleInstance instance(QString::fromUtf8("Quarrow网盘禁止重复运行标识文本"));
  ASSERT_TRUE(instance.ensure_single_instance());
  start().serve_instance(instance);
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);

  const std::string link = share_url() + "/iabc123";
  ProgramResult second;
  // The second start runs in its own thread so that this thread's wait_for can keep handling
  // events while the window answers it.
  std::thread run([&] { second = run_program(QUARROW_BINARY, {link, "密码:pw"}, environment()); });
  const bool opened = wait_for([&] {
    auto* text = find_widget<QPlainTextEdit>("编辑框_任务地址");
    // The window's address box must hold both arguments of the second start, joined by a newline.
    return text && text->isVisible() && text->toPlainText() == QString::fromStdString(link + "\n密码:pw");
  });
  // The thread is joined before second is read and before the environment variable is removed.
  run.join();
  ::unsetenv("QUARROW_RUN_DIR");
  EXPECT_TRUE(opened);
  EXPECT_EQ(second.status, 0) << second.err;
  if (QWidget* window = find_widget<QWidget>("NewTaskWindow")) window->close();
}

}  // namespace
}  // namespace quarrow::testing
