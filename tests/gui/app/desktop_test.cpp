/*
 * Drives the desktop program end to end against a test server through the DesktopTest fixture:
 * first start, log-in outcomes, remembered and expired log-ins, folder browsing with the path bar,
 * the tray, log-out, and settings saved on exit and restored on the next start. Each test starts
 * the program with start(), waits on windows with wait_for or wait_for_main_window, and ends it
 * with app_.reset() before a fresh start re-reads the stored configuration. MessageAnswerer
 * collects the message boxes shown while it lives, and server() exposes the request log and lets a
 * test expire sessions.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "desktop_fixture.h"
#include "download_support.h"
#include "gui/disk/disk_browser.h"
#include "core/session/session.h"
#include "gui/download/status_parts.h"
#include "core/text/file_ops.h"

namespace quarrow::testing {
namespace {

class StartUpTest : public DesktopTest {};

TEST_F(StartUpTest, FirstStartOpensLoginWindowWithoutAnyRequest) {
  start();
  ASSERT_TRUE(wait_for([&] { return login_window() && login_window()->isVisible(); }));
  EXPECT_EQ(login_window()->windowTitle().toStdString(), "Quarrow盘");
  EXPECT_EQ(login_window()->size(), QSize(380, 250));
  // No request goes to the server before anyone logs in.
  EXPECT_TRUE(server().request_log().empty());
  // The third argument is the fallback value, so getting "" rather than "absent" shows the cookie
  // key exists but is empty.
  EXPECT_EQ(config::config_read("配置"_t, "ck", "absent"), "");
  EXPECT_EQ(main_window(), nullptr);

  login_window()->close();
  // finished_ becomes true when the program ends.
  EXPECT_TRUE(wait_for([&] { return finished_; })) << "closing LoginWindow without a log-in ends the program";
}

TEST_F(StartUpTest, LogInOutcomesInTheMessageBox) {
  std::string account;
  new_user("outcome", &account, "right123");
  struct Case {
    std::string account, password, message;
  };
  // An unknown account, a wrong password and two empty fields each bring their own message text.
  const Case cases[] = {
      {"nobody-here", "x", "该用户名未注册。"},
      {account, "wrong", "用户密码不正确，长度请在6-20位之间。"},
      {"", "", "用户名或密码错误。"},
  };
  start();
  ASSERT_TRUE(wait_for([&] { return login_window() != nullptr; }));
  auto* window = login_window();
  auto* button = window->findChild<QPushButton*>("按钮_登录");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A new answerer per case makes seen()[0] that case's own message.
    MessageAnswerer answerer;
    window->findChild<QLineEdit*>("编辑框_账号")->setText(QString::fromStdString(c.account));
    window->findChild<QLineEdit*>("编辑框_密码")->setText(QString::fromStdString(c.password));
    button->click();
    // Right after the click, before the answer, the button is disabled and shows its busy caption.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text().toStdString(), "登录中");
    ASSERT_TRUE(answerer.wait_for_message());
    EXPECT_EQ(answerer.seen()[0].title, "登录");
    EXPECT_EQ(answerer.seen()[0].text, c.message);
    // The button comes back enabled, with its normal caption, after each failure.
    ASSERT_TRUE(wait_for([&] { return button->isEnabled(); }));
    EXPECT_EQ(button->text().toStdString(), "登录");
  }
  EXPECT_EQ(main_window(), nullptr);

  MessageAnswerer none;
  window->findChild<QLineEdit*>("编辑框_账号")->setText(QString::fromStdString(account));
  window->findChild<QLineEdit*>("编辑框_密码")->setText("right123");
  button->click();
  ASSERT_NE(wait_for_main_window(), nullptr);
  EXPECT_TRUE(none.seen().empty()) << "a successful log-in shows no message";
  // The main window's account box shows the account behind a fixed prefix.
  EXPECT_EQ(main_window()->findChild<QLineEdit*>("编辑框_账号")->text().toStdString(), "用户：" + account);
}

TEST_F(StartUpTest, RememberedAndForgottenLogIns) {
  std::string account;
  new_user("remember", &account, "pass1234");
  // Fills in the account and password, sets the remember box, clicks log-in and reports whether
  // the main window appeared.
  auto log_in = [&](bool remember) {
    EXPECT_TRUE(wait_for([&] { return login_window() != nullptr; }));
    auto* w = login_window();
    w->findChild<QLineEdit*>("编辑框_账号")->setText(QString::fromStdString(account));
    w->findChild<QLineEdit*>("编辑框_密码")->setText("pass1234");
    w->findChild<QCheckBox*>("选择框_记住密码")->setChecked(remember);
    w->findChild<QPushButton*>("按钮_登录")->click();
    return wait_for_main_window() != nullptr;
  };

  start();
  ASSERT_TRUE(log_in(true));
  EXPECT_EQ(config::config_read("配置"_t, "记住密码"_t), "真"_t);
  // The password is stored scrambled and unscramble_text gives back the original.
  EXPECT_EQ(config::unscramble_text(config::config_read("配置"_t, "密码"_t)), "pass1234");
  // The next start resumes the log-in without LoginWindow.
  app_.reset();
  start();
  ASSERT_NE(wait_for_main_window(), nullptr);
  EXPECT_EQ(login_window(), nullptr);

  // Log out, then log in without the box: the next start asks again, account filled in.
  main_window()->findChild<QPushButton*>("按钮_退出登录")->click();
  ASSERT_TRUE(log_in(false));
  // After a log-in without the box the cookie key is gone entirely while the password key is kept
  // but empty.
  EXPECT_EQ(config::config_read("配置"_t, "ck", "absent"), "absent");
  EXPECT_EQ(config::config_read("配置"_t, "密码"_t, "absent"), "");
  app_.reset();
  start();
  ASSERT_TRUE(wait_for([&] { return login_window() != nullptr; }));
  auto* w = login_window();
  EXPECT_EQ(w->findChild<QLineEdit*>("编辑框_账号")->text().toStdString(), account);
  EXPECT_EQ(w->findChild<QLineEdit*>("编辑框_密码")->text().toStdString(), "");
  EXPECT_FALSE(w->findChild<QCheckBox*>("选择框_记住密码")->isChecked());
}

TEST_F(StartUpTest, SavedCookieOfflineAndExpired) {
  std::string account;
  std::string cookie = new_user("saved", &account);
  save_login(account, cookie);
  // The stored cookie is kept to show later that the offline start left it unchanged.
  const Text stored = config::config_read("配置"_t, "ck");

  // Offline: LoginWindow with a message, and the saved log-in stays.
  net::set_endpoints("http://127.0.0.1:" + Text::number(closed_port()), as_text(share_url()));
  {
    MessageAnswerer answerer;
    start();
    ASSERT_TRUE(answerer.wait_for_message());
    EXPECT_EQ(answerer.seen()[0].text, "无法连接服务器，请检查网络后重试。");
    EXPECT_NE(login_window(), nullptr);
    EXPECT_EQ(config::config_read("配置"_t, "ck"), stored);
  }
  app_.reset();

  // Expired: LoginWindow, no message, and the saved cookie is cleared.
  net::set_endpoints(as_text(disk_url()), as_text(share_url()));
  server().expire_sessions(account);
  MessageAnswerer answerer;
  start();
  ASSERT_TRUE(wait_for([&] { return login_window() != nullptr; }));
  // Pending events are handled so that a late message box would already be in seen().
  drain();
  EXPECT_TRUE(answerer.seen().empty());
  // The expired cookie is blanked but its key remains, as the fallback "absent" is not returned.
  EXPECT_EQ(config::config_read("配置"_t, "ck", "absent"), "");
}

class BrowsingTest : public DesktopTest {
 protected:
  // Saves a fresh user's log-in before start(), so the program opens the main window without the
  // log-in window.
  gui::MainWindow* start_logged_in(std::string* account_out = nullptr) {
    std::string account;
    std::string cookie = new_user("browse", &account);
    if (account_out) *account_out = account;
    save_login(account, cookie);
    start();
    return wait_for_main_window();
  }
  // Selects the row and emits doubleClicked as a view would; a missing row records a failure and
  // returns rather than using index -1.
  void double_click(gui::MainWindow* w, const std::string& title) {
    QTreeView* list = w->disk_list();
    const int row = row_of(list, title);
    if (row < 0) {
      ADD_FAILURE() << "no row " << title;
      return;
    }
    list->setCurrentIndex(list->model()->index(row, 0));
    emit list->doubleClicked(list->model()->index(row, 0));
  }
  std::vector<std::string> path(gui::MainWindow* w) {
    std::vector<std::string> captions;
    for (int i = 0; i < w->disk_browser()->path_button_count(); ++i)
      captions.push_back(w->disk_browser()->path_button_caption(i).toStdString());
    return captions;
  }
  // Waits until the disk browser has no listing in progress.
  bool idle(gui::MainWindow* w) {
    return wait_for([&] { return !w->disk_browser()->listing(); });
  }
};

TEST_F(BrowsingTest, DownAndBackWithThePathBar) {
  std::string account;
  std::string cookie = new_user("path", &account);
  auto a = server().create_folder(account, "A");
  auto b = server().create_folder(account, "B", a.id);
  server().create_file(account, "in-b.txt", "x", b.id);
  server().create_file(account, "root.zip", "x");
  save_login(account, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(row_titles(w->disk_list()), (std::vector<std::string>{"A", "root.zip"}));
  EXPECT_EQ(path(w), (std::vector<std::string>{"根目录"}));

  // A file row is not entered: the list and path stay as they were.
  double_click(w, "root.zip");  // a file: nothing happens
  ASSERT_TRUE(idle(w));
  double_click(w, "A");
  ASSERT_TRUE(idle(w));
  double_click(w, "B");
  ASSERT_TRUE(idle(w));
  EXPECT_EQ(path(w), (std::vector<std::string>{"根目录", "A", "B"}));
  EXPECT_EQ(row_titles(w->disk_list()), (std::vector<std::string>{"in-b.txt"}));
  // The current folder id is B's numeric id as text.
  EXPECT_EQ(w->disk_browser()->current_folder_id(), Text::number(b.id));

  QToolBar* bar = w->findChild<QToolBar*>("工具条_文件路径");
  // The log is cleared so that only the refresh's requests remain in it.
  server().clear_request_log();
  ASSERT_EQ(bar->actions().size(), 3);
  // The three path buttons are root, A and B; triggering B's re-lists the current folder.
  bar->actions()[2]->trigger();  // the last button refreshes
  ASSERT_TRUE(idle(w));
  EXPECT_EQ(path(w), (std::vector<std::string>{"根目录", "A", "B"}));
  // The folder page and the file listing go out together, in either order.
  const std::string folder_page = "/mydisk.php?item=files&action=index&folder_node=0&folder_id=" + std::to_string(b.id);
  const auto log = server().request_log();
  // any_of is used because the two requests may arrive in either order.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const auto& r) { return r.target == folder_page; }));

  bar->actions()[1]->trigger();
  ASSERT_TRUE(idle(w));
  EXPECT_EQ(path(w), (std::vector<std::string>{"根目录", "A"}));
  EXPECT_EQ(row_titles(w->disk_list()), (std::vector<std::string>{"B"}));
  bar->actions()[0]->trigger();
  ASSERT_TRUE(idle(w));
  EXPECT_EQ(path(w), (std::vector<std::string>{"根目录"}));
  // The root folder's id is "-1".
  EXPECT_EQ(w->disk_browser()->current_folder_id(), "-1");
}

TEST_F(BrowsingTest, AnExpiredSessionReturnsToLoginWindow) {
  std::string account;
  gui::MainWindow* w = start_logged_in(&account);
  ASSERT_NE(w, nullptr);
  server().expire_sessions(account);
  MessageAnswerer answerer;
  // A refresh with an expired session brings the expiry message and a return to the log-in window.
  w->disk_browser()->refresh();
  ASSERT_TRUE(answerer.wait_for_message());
  EXPECT_EQ(answerer.seen()[0].text, "登录已过期，请重新登录。");
  ASSERT_TRUE(wait_for([&] { return login_window() && !main_window(); }));
  // The saved cookie is cleared, so the next start asks for a log-in.
  EXPECT_EQ(config::config_read("配置"_t, "ck"), "");
}

// The tray tip: the caption (which used to read "Quarrow鐩? v2.3" when its
// UTF-8 bytes passed for GB18030), the account, the credit, cut to the 62 bytes
// a tray keeps and never inside a character.
TEST_F(BrowsingTest, TheTrayTip) {
  std::string account;
  gui::MainWindow* w = start_logged_in(&account);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->tray_icon(), nullptr);
  // The tip joins the window caption, the account line and the credit line with newlines.
  EXPECT_EQ(w->tray_icon()->toolTip().toStdString(), "Quarrow盘 v2.3\n用户:" + account + "\nQuarrow团队出品");

  struct Case {
    Text account;
    std::string tip;
  };
  // A short account and an emoji account fit whole; 30 x cut into the credit line; 39 y leave no
  // room for the emoji, which is dropped whole with the credit line.
  const Case cases[] = {
      {"bob", "Quarrow盘 v2.3\n用户:bob\nQuarrow团队出品"},
      {Text::filled(30, 'x'), "Quarrow盘 v2.3\n用户:" + std::string(30, 'x') + "\nQuarrow团"},
      {"😀用户"_t, "Quarrow盘 v2.3\n用户:😀用户\nQuarrow团队出品"},
      {Text::filled(39, 'y') + "😀"_t, "Quarrow盘 v2.3\n用户:" + std::string(39, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    EXPECT_EQ(as_utf8(gui::tray_tip_text(c.account)), c.tip);
  }
}

TEST_F(BrowsingTest, CloseBoxHidesAndTheTrayBringsItBack) {
  gui::MainWindow* w = start_logged_in();
  ASSERT_NE(w, nullptr);
  // The geometry before closing is compared with the one after reopening from the tray.
  QRect before = w->geometry();
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(finished_);
  ASSERT_NE(w->tray_icon(), nullptr);
  // Emitting activated with Trigger stands for a click on the tray icon.
  emit w->tray_icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->geometry().topLeft(), before.topLeft());

  // The tray menu's "退出云盘" ends the program after the exit save.
  w->tray_menu().exit->trigger();
  EXPECT_TRUE(wait_for([&] { return finished_; }));
  // The exit save stores the window position.
  EXPECT_FALSE(config::config_read("配置"_t, "窗口位置"_t).empty());
}

TEST_F(BrowsingTest, WithoutATrayTheCloseBoxEndsTheProgram) {
  // tray_available is replaced before start() so the program runs as if there were no tray.
  gui::MainWindow::tray_available = [] { return false; };
  gui::MainWindow* w = start_logged_in();
  ASSERT_NE(w, nullptr);
  w->close();
  EXPECT_TRUE(wait_for([&] { return finished_; }));
  // The download settings written by the exit save show it ran before the program ended.
  EXPECT_FALSE(config::config_read("下载设置"_t, "选择框_启动断点续载"_t).empty()) << "the exit save ran";
}

TEST_F(BrowsingTest, LogOut) {
  std::string account;
  gui::MainWindow* w = start_logged_in(&account);
  ASSERT_NE(w, nullptr);
  server().clear_request_log();
  w->findChild<QPushButton*>("按钮_退出登录")->click();
  ASSERT_TRUE(wait_for([&] { return login_window() && login_window()->isVisible() && !main_window(); }));
  EXPECT_EQ(config::config_read("配置"_t, "ck"), "");
  ASSERT_TRUE(wait_for([&] { return !server().request_log().empty(); }));
  // The first request after clearing the log is the log-out, carrying the account in its query and
  // no Cookie header.
  auto logout = server().request_log().front();
  EXPECT_EQ(logout.target, "/account.php?action=logout&" + account);
  EXPECT_FALSE(logout.header("Cookie").has_value());
  EXPECT_FALSE(config::config_read("配置"_t, "窗口位置"_t).empty()) << "destroying MainWindow saved it";
}

TEST_F(BrowsingTest, SettingsSavedAndRestored) {
  gui::MainWindow* w = start_logged_in();
  ASSERT_NE(w, nullptr);
  // The default fixed folder is the run directory, converted from GBK to UTF-8, plus "download/".
  EXPECT_EQ(w->fixed_folder_box()->text().toStdString(), util::gbk_to_utf8(run_dir_.text()) + "download/");
  // Ticking the fixed-folder box with an empty box fills it, creates the folder and saves all five values.
  w->fixed_folder_box()->clear();
  w->findChild<QCheckBox*>("选择框_固定下载储存位置")->click();
  EXPECT_EQ(w->fixed_folder_box()->text().toStdString(), util::gbk_to_utf8(run_dir_.text()) + "download/");
  EXPECT_TRUE(util::is_folder(run_dir_.text() + "download/"));
  EXPECT_EQ(config::config_read("下载设置"_t, "选择框_固定下载储存位置"_t), "真"_t);
  // The untouched box is saved too, as false.
  EXPECT_EQ(config::config_read("下载设置"_t, "选择框_智能处理ke扩展名"_t), "假"_t);
  EXPECT_FALSE(config::config_read("配置"_t, "窗口位置"_t).empty());

  // A chosen folder is kept by the next save; a folder that does not exist is refused.
  TempDir chosen;
  // folder_picker replaces the folder dialog, so no dialog opens in the test.
  w->folder_picker = [&] { return QString::fromStdString(chosen.path().string()); };
  w->findChild<QPushButton*>("按钮_选择固定下载储存位置")->click();
  // The chosen path gets a trailing slash added.
  EXPECT_EQ(w->fixed_folder_box()->text().toStdString(), chosen.path().string() + "/");
  {
    MessageAnswerer answerer;
    w->folder_picker = [] { return QString("/nonexistent/quarrow"); };
    w->findChild<QPushButton*>("按钮_选择固定下载储存位置")->click();
    ASSERT_TRUE(answerer.wait_for_message());
    // The message is fixed text, CRLF, then the refused path with its slash, and the box keeps the
    // earlier choice.
    EXPECT_EQ(answerer.seen()[0].text, "该位置不能进行保存\r\n/nonexistent/quarrow/");
    EXPECT_EQ(w->fixed_folder_box()->text().toStdString(), chosen.path().string() + "/");
  }
  // Ticked in a fresh configuration: the click switches resuming off.
  w->findChild<QCheckBox*>("选择框_启动断点续载")->click();
  EXPECT_EQ(config::config_read("下载设置"_t, "选择框_启动断点续载"_t), "假"_t);
  EXPECT_EQ(config::config_read("下载设置"_t, "编辑框_固定下载储存位置"_t), as_text(chosen.path().string() + "/"));

  // The next start restores them, and a maximised position maximises.
  config::config_write("配置"_t, "窗口位置"_t, "10,20,700,500,3");
  app_.reset();
  start();
  w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->findChild<QCheckBox*>("选择框_启动断点续载")->isChecked()) << "on at first, clicked off";
  EXPECT_TRUE(w->findChild<QCheckBox*>("选择框_固定下载储存位置")->isChecked());
  EXPECT_FALSE(w->findChild<QCheckBox*>("选择框_智能处理ke扩展名")->isChecked());
  EXPECT_EQ(w->fixed_folder_box()->text().toStdString(), chosen.path().string() + "/");
  EXPECT_TRUE(wait_for([&] { return w->isMaximized(); }));

  // Three fields: nothing applied; five: moved there.
  config::config_write("配置"_t, "窗口位置"_t, "10,20,700");
  app_.reset();
  start();
  w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  // With only three fields nothing is applied, and the window stays at 50,50.
  EXPECT_EQ(w->pos(), QPoint(50, 50)) << "where it was created";
  config::config_write("配置"_t, "窗口位置"_t, "30,40,500,400,1");
  app_.reset();
  start();
  w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  // Five fields with state 1 place the window exactly at the stored rectangle.
  EXPECT_EQ(w->geometry(), QRect(30, 40, 500, 400));
}

TEST_F(BrowsingTest, StoredWindowPositions) {
  gui::MainWindow* w = start_logged_in();
  ASSERT_NE(w, nullptr);
  const QRect placed(30, 40, 500, 400);
  struct Case {
    const char* stored;
    QRect expected;  // null: left where it was
  };
  // Spaces and a unit suffix still parse, states 0, 1 and 2 place without maximising, and three
  // fields, six fields or an empty value leave the window alone.
  const Case cases[] = {
      {"30,40,500,400,1", placed},
      {"30, 40, 500, 400, 1", placed},  // edited by hand: each field still reads as its integer
      {"30px,40,500,400,0", placed},
      {"30,40,500,400,2", placed},      // only 3 maximises
      {"10,20,700", QRect()},
      {"10,20,700,500,1,9", QRect()},
      {"", QRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Each case starts from the same known geometry, so "left where it was" can be seen.
    w->setGeometry(60, 70, 600, 420);
    config::config_write("配置"_t, "窗口位置"_t, as_text(c.stored));
    w->restore_settings();
    EXPECT_EQ(w->geometry(), c.expected.isNull() ? QRect(60, 70, 600, 420) : c.expected);
    // None of these cases uses state 3, so none may maximise.
    EXPECT_FALSE(w->isMaximized());
  }
  // With spaces in the fields, state 3 still maximises.
  config::config_write("配置"_t, "窗口位置"_t, "10, 20, 700, 500, 3");
  w->restore_settings();
  EXPECT_TRUE(wait_for([&] { return w->isMaximized(); }));
}

TEST_F(BrowsingTest, LayoutRuleAndCaptions) {
  gui::MainWindow* w = start_logged_in();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), "Quarrow盘 v2.3");
  // The lists fill the window at any size; the status bar's name part takes the rest.
  w->tabs()->setCurrentIndex(1);
  QTreeView* list = w->download_list();
  for (QSize size : {QSize(650, 440), QSize(1100, 700)}) {
    w->resize(size);
    QCoreApplication::processEvents();
    SCOPED_TRACE(size.width());
    // The list must fill the window but for 24 px across and 120 px down, and status part 1 must
    // take all but 450 px of the width, at both sizes.
    EXPECT_GE(list->width(), w->width() - 24);
    EXPECT_GE(list->height(), w->height() - 120);
    EXPECT_GE(w->status_bar()->part(1)->width(), w->width() - 450);
  }
  // Seven columns, none hidden, each with its own header.
  ASSERT_EQ(list->model()->columnCount(), 7);
  for (int column = 0; column < 7; ++column) EXPECT_FALSE(list->isColumnHidden(column)) << column;
  const char* const headers[] = {"序号", "文件名", "文件大小", "下载进度", "速度", "剩余时间", "状态"};
  for (int column = 0; column < 7; ++column)
    EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString().toStdString(), headers[column]);
  auto* tabs = w->findChild<QTabWidget*>("选择夹_网盘");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "下载列表0");
  EXPECT_EQ(tabs->tabText(2).toStdString(), "下载完成0");
  EXPECT_EQ(w->status_bar()->part_text(0).toStdString(), "没有任务");
  EXPECT_EQ(w->status_bar()->part_text(3).toStdString(), "0 B/s");

  std::vector<std::string> items;
  // Separators are recorded as "-" so the whole menu order can be compared.
  for (QAction* a : w->disk_menu().menu->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"新建文件夹", "删除文件夹", "-", "修改文件备注", "设置文件密码", "上传文件",
                                             "下载文件", "-", "删除文件", "-", "分享文件"}));

  w->findChild<QPushButton*>("按钮_个人中心")->click();
  w->findChild<QPushButton*>("按钮_回收站")->click();
  // opened_ records each address handed to the opener, so the two buttons must open their two disk
  // pages in click order.
  EXPECT_EQ(opened_, (std::vector<std::string>{disk_url() + "/mydisk.php?item=profile&action=mypower",
                                               disk_url() + "/mydisk.php?item=recycle&action=files"}));
}

}  // namespace
}  // namespace quarrow::testing
