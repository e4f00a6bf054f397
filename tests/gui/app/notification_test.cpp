// A run's end reaches the desktop's notification server: one Notify call per
// run, over a private session bus, to a stand-in server (python3-dbusmock's
// notification template), naming the failed file and why; its actions work.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include <fstream>
#include <sstream>

#include "child_process.h"
#include "desktop_fixture.h"
#include "secret_service_stand_in.h"
#include "temp_dir.h"
#include "core/download/engine.h"
#include "gui/common/desktop_notifier.h"
#include "gui/download/download_controller.h"

namespace quarrow::testing {
namespace {

// Points the program's notifier at this test's private bus and clears that hook in TearDown, so
// the hook does not outlive the connection it returns.
class NotificationTest : public DesktopTest {
 protected:
  void TearDown() override {
    gui::notifier_hooks().bus = nullptr;
    DesktopTest::TearDown();
  }
  // What the stand-in server was asked (a call's texts may span lines).
  std::string log_text() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  size_t notify_calls() const {
    const std::string text = log_text();
    size_t n = 0;
    // Occurrences of " Notify " are counted, with each search starting one past the last hit. The
    // surrounding spaces keep longer names such as Notifications from being counted.
    for (size_t at = text.find(" Notify "); at != std::string::npos; at = text.find(" Notify ", at + 1)) ++n;
    return n;
  }
  std::string account_;
  TempDir dir_;
  // dir_ is declared before log_, so the temporary directory already exists when its path is taken
  // here. Reordering these members would break that.
  std::string log_ = (dir_.path() / "calls").string();
};

TEST_F(NotificationTest, OneNotifyAtTheEndOfARunNamingTheFailure) {
  std::string address, error;
  std::unique_ptr<ChildProcess> bus = start_session_bus(dir_.path().string(), address, error);
  ASSERT_TRUE(error.empty()) << error;
  // The notification template of dbusmock runs on the private bus and logs each method call it
  // receives to log_.
  ChildProcess server_mock({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", log_},
                           {{"DBUS_SESSION_BUS_ADDRESS", address}});
  ASSERT_TRUE(server_mock.started());
  QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), "notification-test");
  ASSERT_TRUE(connection.isConnected());
  ASSERT_TRUE(wait_for([&] { return connection.interface()->isServiceRegistered("org.freedesktop.Notifications").value(); },
                       60000))
      << server_mock.errors();
  // The lambda holds a copy of the connection, so the notifier speaks to the private bus and not
  // to the user's session bus.
  gui::notifier_hooks().bus = [connection] { return connection; };

  std::string cookie = new_user("notify", &account_);
  save_login(account_, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  w->hide();  // the user is elsewhere
  const auto file = server().create_file(account_, "arrived.txt", "hello");
  // The spy is made before any task is added, so the run's end cannot be missed.
  QSignalSpy finished(w->downloads(), &gui::DownloadController::run_finished);
  TempDir saves;
  for (const auto& [name, key] : {std::pair{"arrived.txt", file.key}, std::pair{"dead.bin", std::string("inowhere")}}) {
    download::Task t;
    t.name = as_text(name);
    t.size_text = "等待计算"_t;
    t.link = as_text(share_url() + "/" + key);
    t.folder = saves.text();
    w->downloads()->engine().add(t);
  }
  // Two tasks give one run: the test waits for a single run_finished, not one per file.
  ASSERT_TRUE(wait_for([&] { return finished.count() == 1; }, 60000));
  ASSERT_TRUE(wait_for([&] { return notify_calls() > 0; }));
  // The exact count is checked only after drain and not at the first sighting, so a later second
  // call would also have reached the log.
  drain();
  ASSERT_EQ(notify_calls(), 1u) << "one notification per run, not per file";
  // The failed task is the one left first on the download list. Its stored reason is the text that
  // the notification has to quote.
  const download::Task failed = w->downloads()->engine().tasks(download::TaskList::download).at(0);
  const std::string call = log_text();
  EXPECT_NE(call.find("\"Quarrow盘\""), std::string::npos) << call;
  EXPECT_NE(call.find("1 个文件已下载完成，1 个失败"), std::string::npos) << call;
  EXPECT_NE(call.find("dead.bin：" + as_utf8(failed.reason)), std::string::npos) << call;
  EXPECT_NE(call.find("\"打开文件夹\""), std::string::npos) << call;
  EXPECT_NE(call.find("\"查看\""), std::string::npos) << call;

  // 查看 shows the window, on the list with the failure.
  QDBusMessage invoke = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                       "org.freedesktop.DBus.Mock", "EmitSignal");
  invoke << QString("org.freedesktop.Notifications") << QString("ActionInvoked") << QString("us")
         << QVariantList{uint(1), QString("view")};
  const QDBusMessage answer = connection.call(invoke);
  ASSERT_NE(answer.type(), QDBusMessage::ErrorMessage) << answer.errorMessage().toStdString();
  ASSERT_TRUE(wait_for([&] { return w->isVisible(); }));
  EXPECT_EQ(w->tabs()->currentIndex(), 1);
  // The connection is dropped by the name given to connectToBus.
  QDBusConnection::disconnectFromBus("notification-test");
}

}  // namespace
}  // namespace quarrow::testing
