/*
 * Drives the disk page's dialogs in the main window against the test server: new folder,
 * description edits, passwords, share links, deletes, and the saved download list. Each test first
 * sets up server state, then starts the program with a saved login and opens a dialog by
 * right-clicking rows and triggering a context-menu item. It then checks the dialog's widgets, the
 * message boxes that MessageAnswerer answers, the balloon tip, and the requests or state the
 * server recorded. Dialogs and boxes are found by object name and waited for, because they appear
 * only once the event loop has run.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "desktop_fixture.h"
#include "download_support.h"
#include "gui/download/download_controller.h"
#include "task_views.h"
#include "core/disk/disk_ops.h"
#include "gui/common/balloon_tip.h"
#include "gui/disk/share_link_dialog.h"

namespace quarrow::testing {
namespace {

class DialogTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // new_user gets account_'s address and runs in its own statement, so save_login reads account_
    // only after new_user has returned.
    std::string cookie = new_user("dialog", &account_);
    save_login(account_, cookie);
  }
  // Whatever wait_for_main_window gives is returned as is, null included; every test checks it.
  gui::MainWindow* open_main() {
    start();
    return wait_for_main_window();
  }
  // A right click on the rows with these titles (the first one clicked), then the menu item.
  void menu_command(gui::MainWindow* w, const char* item, const std::vector<std::string>& titles) {
    QTreeView* list = w->disk_list();
    // first becomes the earliest row in display order whose title is in titles. With empty titles
    // nothing matches, first stays empty and no row is selected.
    std::string first;
    for (const std::string& t : row_titles(list))
      if (first.empty() && std::find(titles.begin(), titles.end(), t) != titles.end()) first = t;
    select_titles(list, titles, first);
    // Emitting the request lets the window set up the menu's actions for the selection. The menu
    // is hidden again and the action is triggered from code. The ASSERTs below return only from
    // this helper, not from the calling test.
    emit list->customContextMenuRequested(QPoint(5, 5));
    w->disk_menu().menu->hide();
    QAction* action = w->disk_menu().menu->findChild<QAction*>(QString::fromUtf8(item));
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
  }
  template <typename T = QDialog>
  T* wait_dialog(const char* name) {
    T* found = nullptr;
    // Polls until a widget of that name exists and is visible. On timeout, found may still hold a
    // hidden widget, and callers check only for null.
    wait_for([&] { return (found = find_widget<T>(name)) != nullptr && found->isVisible(); });
    return found;
  }
  static bool gone(const char* name) {
    // True only once no QDialog of that name exists at all; a merely hidden dialog still counts as
    // present.
    return wait_for([&] { return find_widget<QDialog>(name) == nullptr; });
  }
  static std::string balloon_text(gui::MainWindow* w) {
    auto* balloon = w->findChild<gui::BalloonTip*>("气球提示框1");
    // An empty string when the balloon is missing or hidden, so comparing with a text also checks
    // that it is shown.
    return balloon && balloon->isVisible() ? balloon->text().toStdString() : std::string();
  }
  bool idle(gui::MainWindow* w) { return wait_for([&] { return !w->disk_browser()->listing(); }); }

  std::string account_;
};

TEST_F(DialogTest, NewFolderSavedAndRefused) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  // Empty titles: the new-folder command runs with no row selected.
  menu_command(w, "新建文件夹", {});
  QDialog* d = wait_dialog("NewFolderDialog");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle().toStdString(), "新建文件夹");
  EXPECT_EQ(d->findChild<QLineEdit*>("编辑框_文件夹名称")->text().toStdString(), "新建文件夹");
  EXPECT_TRUE(d->isModal());
  EXPECT_EQ(d->parentWidget(), w);

  // Refused: the service's message, and the dialog stays with the input.
  d->findChild<QLineEdit*>("编辑框_文件夹名称")->setText("   ");
  {
    // The answerer lives only in this block, so it is gone before the next click.
    MessageAnswerer answerer;
    d->findChild<QPushButton*>("按钮_保存")->click();
    ASSERT_TRUE(answerer.wait_for_message());
    EXPECT_EQ(answerer.seen()[0].text, "文件夹名称不能为空");
  }
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->findChild<QLineEdit*>("编辑框_文件夹名称")->text().toStdString(), "   ");

  d->findChild<QLineEdit*>("编辑框_文件夹名称")->setText(QString::fromUtf8("新建文件夹"));
  d->findChild<QPushButton*>("按钮_保存")->click();
  ASSERT_TRUE(gone("NewFolderDialog"));
  EXPECT_EQ(balloon_text(w), "创建成功");
  // Waits for the row to appear and then for the listing to finish, so the exact-list check sees
  // the final state.
  ASSERT_TRUE(wait_for([&] { return !row_titles(w->disk_list()).empty(); }));
  ASSERT_TRUE(idle(w));
  EXPECT_EQ(row_titles(w->disk_list()), (std::vector<std::string>{"新建文件夹"}));
  auto folders = server().folders();
  auto mine = std::find_if(folders.begin(), folders.end(), [&](auto& f) { return f.owner == account_; });
  ASSERT_NE(mine, folders.end());
  // The folder this account owns on the server has an empty description, since the dialog was
  // saved without one.
  EXPECT_EQ(mine->des, "");
}

TEST_F(DialogTest, DescriptionsWithLineBreaksAndQuotesRoundTrip) {
  // The description holds quotes, a backslash and a CRLF line break.
  const std::string des = "第一行 \"引号\"\r\n第二行 a\\b";
  auto folder = server().create_folder(account_, "带说明", -1, des);
  auto file = server().create_file(account_, "说明.txt", "x");
  test::Changes changes;
  changes.des = des;
  server().update_file(file.id, changes);
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);

  menu_command(w, "修改文件备注", {"带说明"});
  QDialog* d = wait_dialog("EditFolderDialog");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->findChild<QLineEdit*>("编辑框_文件夹名称")->text().toStdString(), "带说明");
  // The box shows the CRLF as a plain "\n", while the quotes and the backslash are unchanged.
  EXPECT_EQ(d->findChild<QPlainTextEdit*>("编辑框_文件夹备注")->toPlainText().toStdString(),
            "第一行 \"引号\"\n第二行 a\\b");
  // Saving without edits sends the text back, and the server again holds the CRLF form it started
  // with.
  d->findChild<QPushButton*>("按钮_保存")->click();
  ASSERT_TRUE(gone("EditFolderDialog"));
  EXPECT_EQ(server().folder(folder.id)->des, des);
  EXPECT_EQ(server().folder(folder.id)->name, "带说明");
  ASSERT_TRUE(idle(w));

  menu_command(w, "修改文件备注", {"说明.txt"});
  d = wait_dialog("EditFileDialog");
  ASSERT_NE(d, nullptr);
  auto* name_box = d->findChild<QLineEdit*>("编辑框_文件名称");
  EXPECT_EQ(name_box->text().toStdString(), "说明.txt");
  EXPECT_TRUE(name_box->isReadOnly());
  d->findChild<QPushButton*>("按钮_保存")->click();
  ASSERT_TRUE(gone("EditFileDialog"));
  EXPECT_EQ(server().file(file.id)->des, des);
}

TEST_F(DialogTest, EditRefusedAndUnreachableKeepTheDialogOpen) {
  auto file = server().create_file(account_, "gone.txt", "x");
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  menu_command(w, "修改文件备注", {"gone.txt"});
  QDialog* d = wait_dialog("EditFileDialog");
  ASSERT_NE(d, nullptr);
  d->findChild<QPlainTextEdit*>("编辑框_文件备注")->setPlainText("typed");

  // The file is deleted through the disk API while the dialog is still open, so the save is
  // refused by the service.
  disk::delete_file(Text::number(file.id));  // gone while the dialog is open
  {
    MessageAnswerer answerer;
    d->findChild<QPushButton*>("按钮_保存")->click();
    ASSERT_TRUE(answerer.wait_for_message());
    EXPECT_EQ(answerer.seen()[0].text, "文件不存在");
  }
  EXPECT_TRUE(d->isVisible());

  // Points the service at a closed port so the next save cannot connect. The typed text survives
  // both failures.
  net::set_endpoints("http://127.0.0.1:" + Text::number(closed_port()), as_text(share_url()));
  MessageAnswerer answerer;
  d->findChild<QPushButton*>("按钮_保存")->click();
  ASSERT_TRUE(answerer.wait_for_message());
  EXPECT_EQ(answerer.seen()[0].text, "无法连接服务器，请检查网络后重试。");
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->findChild<QPlainTextEdit*>("编辑框_文件备注")->toPlainText().toStdString(), "typed");
}

TEST_F(DialogTest, PasswordDialogsSwitchLayoutShareTextAndSave) {
  auto folder = server().create_folder(account_, "分享");
  auto file = server().create_file(account_, "f.zip", "x");
  server().set_file_password(file.id, true, "abc");
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);

  // A folder whose switch is off: the short layout, the password box hidden.
  menu_command(w, "设置文件密码", {"分享"});
  QDialog* d = wait_dialog("FolderPasswordDialog");
  ASSERT_NE(d, nullptr);
  auto* box = d->findChild<QCheckBox*>("选择框_文件夹密码开关");
  auto* password = d->findChild<QLineEdit*>("编辑框_文件夹密码");
  auto* save = d->findChild<QPushButton*>("按钮_保存");
  auto* share = d->findChild<QPlainTextEdit*>("编辑框_文件夹外链");
  // Off, the dialog is only as high as the switch and "保存": the share box is
  // hidden, not cut by the lower edge.
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(password->isHidden());
  EXPECT_TRUE(share->isHidden());
  // Switched off, the save button's bottom edge lies within the dialog's height.
  EXPECT_LE(save->geometry().bottom(), d->height());
  const int short_height = d->height();
  box->click();
  EXPECT_FALSE(password->isHidden());
  EXPECT_FALSE(share->isHidden());
  // Ticking the switch shows both boxes and makes the dialog more than 100 pixels taller.
  EXPECT_GT(d->height(), short_height + 100);
  const std::string url = share_url() + "/" + folder.key;
  password->setText("x");
  // The share box follows every password edit: the prefixed URL, a line break, then the password
  // label and the password.
  EXPECT_EQ(share->toPlainText().toStdString(), "外链:" + url + "\n密码:x");
  password->setText("new1");
  EXPECT_EQ(share->toPlainText().toStdString(), "外链:" + url + "\n密码:new1");

  // Too long: refused, the dialog stays.
  password->setText("0123456789abc");
  {
    MessageAnswerer answerer;
    save->click();
    ASSERT_TRUE(answerer.wait_for_message());
    EXPECT_EQ(answerer.seen()[0].text, "密码长度在0到12位之间");
  }
  EXPECT_TRUE(d->isVisible());
  password->setText("new1");
  // The log is cleared here, so the check after drain sees only the save's requests, and none of
  // them is a list refresh.
  server().clear_request_log();
  save->click();
  ASSERT_TRUE(gone("FolderPasswordDialog"));
  EXPECT_EQ(balloon_text(w), "设置成功");
  EXPECT_TRUE(server().folder(folder.id)->onof);
  EXPECT_EQ(server().folder(folder.id)->pwd, "new1");
  drain();
  for (const auto& r : server().request_log())
    EXPECT_EQ(r.body.find("task=5&"), std::string::npos) << "a password save does not refresh the list";

  // A file whose switch is on: unticking hides the box, and "0" goes out with its text.
  menu_command(w, "设置文件密码", {"f.zip"});
  d = wait_dialog("FilePasswordDialog");
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->findChild<QLineEdit*>("编辑框_文件密码")->isHidden());
  EXPECT_EQ(d->findChild<QLineEdit*>("编辑框_文件密码")->text().toStdString(), "abc");
  EXPECT_EQ(d->findChild<QPlainTextEdit*>("编辑框_文件外链")->toPlainText().toStdString(),
            "外链:" + share_url() + "/" + file.key + "\n密码:abc");
  d->findChild<QCheckBox*>("选择框_文件密码开关")->click();
  EXPECT_TRUE(d->findChild<QLineEdit*>("编辑框_文件密码")->isHidden());
  server().clear_request_log();
  d->findChild<QPushButton*>("按钮_保存")->click();
  ASSERT_TRUE(gone("FilePasswordDialog"));
  // The last request is task 23 with shows=0, and the old password "abc" still goes out as
  // shownames.
  EXPECT_EQ(server().request_log().back().body, "task=23&file_id=" + std::to_string(file.id) + "&shows=0&shownames=abc");
  EXPECT_FALSE(server().file(file.id)->onof);
}

TEST_F(DialogTest, ShareTexts) {
  // Without a password both helpers return the bare URL. Only the folder form adds the "外链:"
  // prefix, and the password comes after a CRLF.
  EXPECT_EQ(share::file_share_text("http://s/iab", false, "pw"), "http://s/iab");
  EXPECT_EQ(share::file_share_text("http://s/iab", true, "pw"), "http://s/iab\r\n密码:pw"_t);
  EXPECT_EQ(share::folder_share_text("http://s/b1", false, "pw"), "http://s/b1");
  EXPECT_EQ(share::folder_share_text("http://s/b1", true, "pw"), "外链:http://s/b1\r\n密码:pw"_t);

  auto folder = server().create_folder(account_, "共享");
  server().set_folder_password(folder.id, true, "8888");
  auto file = server().create_file(account_, "open.txt", "x");
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  menu_command(w, "分享文件", {"共享"});
  QDialog* d = wait_dialog("ShareLinkDialog");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->findChild<QLabel*>("标签1")->text().toStdString(), "文件夹外链");
  EXPECT_EQ(d->findChild<QPlainTextEdit*>("编辑框_文件夹外链")->toPlainText().toStdString(),
            "外链:" + share_url() + "/" + folder.key + "\n密码:8888");
  d->close();
  ASSERT_TRUE(gone("ShareLinkDialog"));
  menu_command(w, "分享文件", {"open.txt"});
  d = wait_dialog("ShareLinkDialog");
  ASSERT_NE(d, nullptr);
  // The file share reuses the same label and the box named for folders; only the label's text
  // changes. With no password, the box holds the bare URL.
  EXPECT_EQ(d->findChild<QLabel*>("标签1")->text().toStdString(), "文件外链");
  EXPECT_EQ(d->findChild<QPlainTextEdit*>("编辑框_文件夹外链")->toPlainText().toStdString(),
            share_url() + "/" + file.key);
}

TEST_F(DialogTest, DeletingAMixedSelection) {
  auto folder = server().create_folder(account_, "旧目录");
  auto a = server().create_file(account_, "a.txt", "x");
  auto b = server().create_file(account_, "b.txt", "x");
  server().create_file(account_, "keep.txt", "x");
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  // Clearing after the program has started leaves only the delete requests and the refresh that
  // follows them.
  server().clear_request_log();
  MessageAnswerer answerer(QMessageBox::Yes);
  menu_command(w, "删除文件", {"旧目录", "a.txt", "b.txt"});
  ASSERT_TRUE(answerer.wait_for_message());
  EXPECT_EQ(answerer.seen()[0].title, "提示");
  // The question counts the selected folders and files separately: 1 and 2 here.
  EXPECT_EQ(answerer.seen()[0].text, "删除选中的 1 个文件夹（及其中的全部文件）和 2 个文件？");
  ASSERT_TRUE(wait_for([&] { return row_titles(w->disk_list()) == std::vector<std::string>{"keep.txt"}; }));
  ASSERT_TRUE(idle(w));

  std::vector<std::string> tasks;
  int folder_pages = 0;
  for (const auto& r : server().request_log()) {
    // rfind(prefix, 0) == 0 tests for a prefix. Folder deletes (task 3) come before file deletes
    // (task 6), and the files go in selection order.
    if (r.body.rfind("task=3&", 0) == 0 || r.body.rfind("task=6&", 0) == 0) tasks.push_back(r.body);
    // Each request for the folder listing page counts as one refresh of the list.
    if (r.target.rfind("/mydisk.php?item=files", 0) == 0) ++folder_pages;
  }
  EXPECT_EQ(tasks, (std::vector<std::string>{"task=3&folder_id=" + std::to_string(folder.id),
                                             "task=6&file_id=" + std::to_string(a.id),
                                             "task=6&file_id=" + std::to_string(b.id)}));
  EXPECT_EQ(folder_pages, 1) << "one refresh";
  // The service's message, not its JSON.
  EXPECT_EQ(balloon_text(w), "已删除");
}

// While a delete question is up, a refresh lands (a finished upload refreshes
// the list) after a row above the ones asked about has gone: "是" still deletes
// exactly what the question was about, not what now stands in their places.
TEST_F(DialogTest, ARefreshWhileTheQuestionIsUpChangesNothing) {
  auto gone_folder = server().create_folder(account_, "旧目录");
  server().create_folder(account_, "目录一");
  server().create_folder(account_, "目录二");
  auto gone_file = server().create_file(account_, "a.txt", "x");
  for (const char* name : {"b.txt", "c.txt", "d.txt"}) server().create_file(account_, name, "x");
  struct Case {
    const char* item;
    std::vector<std::string> asked;   // the rows right-clicked
    std::function<void()> meanwhile;  // what goes while the question is up
    std::vector<std::string> remain;  // what the listing holds afterwards
  };
  // In the first case a.txt, listed above the asked rows, vanishes. In the second, 旧目录 vanishes
  // above 目录一. The second case starts from the list the first one leaves.
  const Case cases[] = {
      {"删除文件", {"b.txt", "c.txt"}, [&] { disk::delete_file(Text::number(gone_file.id)); },
       {"旧目录", "目录一", "目录二", "d.txt"}},
      {"删除文件夹", {"目录一"}, [&] { disk::delete_folder(Text::number(gone_folder.id)); }, {"目录二", "d.txt"}},
  };
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(idle(w));
    // Reset for each case. The timer lives in this iteration, so it stops when the iteration ends.
    bool refreshed = false, answered = false;
    QTimer answer_after_refresh;
    // Every 20 ms, on the first visible message box, the meanwhile step runs and a refresh starts.
    // Later ticks wait until that listing has finished and then press Yes once; answered keeps it
    // from being pressed twice.
    QObject::connect(&answer_after_refresh, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (!box || !box->isVisible() || answered) continue;
        if (!refreshed) {
          refreshed = true;
          c.meanwhile();
          w->disk_browser()->refresh();
        } else if (!w->disk_browser()->listing()) {
          answered = true;
          // singleShot(0) presses the button from the event loop, after this handler and its loop
          // over top-level widgets have returned.
          QTimer::singleShot(0, box->button(QMessageBox::Yes), &QAbstractButton::click);
        }
      }
    });
    answer_after_refresh.start(20);
    menu_command(w, c.item, c.asked);
    ASSERT_TRUE(wait_for([&] { return answered; }));
    ASSERT_TRUE(wait_for([&] { return row_titles(w->disk_list()) == c.remain; }))
        << "still listed: " << ::testing::PrintToString(row_titles(w->disk_list()));
  }
}

TEST_F(DialogTest, DeleteQuestionsAndNo) {
  server().create_folder(account_, "目录");
  server().create_file(account_, "one.txt", "x");
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  // Answers 否 to each question, so nothing is deleted.
  MessageAnswerer answerer(QMessageBox::No);
  // Both delete items name the folder and what goes with it; 否 is the default answer.
  menu_command(w, "删除文件", {"目录"});
  ASSERT_TRUE(answerer.wait_for_message());
  EXPECT_EQ(answerer.seen()[0].text, "删除文件夹“目录”及其中的全部文件？");
  EXPECT_EQ(answerer.seen()[0].default_button, "否");
  menu_command(w, "删除文件夹", {"目录"});
  // Waits until a second message has been seen.
  ASSERT_TRUE(answerer.wait_for_message(2));
  EXPECT_EQ(answerer.seen()[1].text, "删除文件夹“目录”及其中的全部文件？");
  // On a file row the folder command is off, and does nothing if run.
  QTreeView* list = w->disk_list();
  select_titles(list, {"one.txt"}, "one.txt");
  emit list->customContextMenuRequested(QPoint(5, 5));
  w->disk_menu().menu->hide();
  EXPECT_FALSE(w->disk_menu().delete_folder->isEnabled());
  // Triggered while disabled, the folder command asks nothing. Two messages are still all that was
  // seen, and both rows, 目录 and one.txt, stay listed.
  w->disk_menu().delete_folder->trigger();
  drain();
  EXPECT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(row_titles(w->disk_list()).size(), 2u);
}

// "删除文件夹" says the service's answer as "删除文件" does: a refusal is not silent.
TEST_F(DialogTest, DeletingAFolderSaysTheAnswer) {
  auto doomed = server().create_folder(account_, "要删");
  auto elsewhere = server().create_folder(account_, "别处已删");
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  MessageAnswerer answerer(QMessageBox::Yes);
  menu_command(w, "删除文件夹", {"要删"});
  // The balloon shows only once the service has answered, so the test waits for its text.
  ASSERT_TRUE(wait_for([&] { return balloon_text(w) == "删除成功"; })) << balloon_text(w);
  ASSERT_TRUE(wait_for([&] { return row_titles(w->disk_list()) == std::vector<std::string>{"别处已删"}; }));
  ASSERT_TRUE(idle(w));
  EXPECT_TRUE(server().folder(doomed.id)->deleted);

  // Deleted elsewhere while still listed here: the service refuses, and says why.
  disk::delete_folder(Text::number(elsewhere.id));
  menu_command(w, "删除文件夹", {"别处已删"});
  ASSERT_TRUE(wait_for([&] { return balloon_text(w) == "文件夹不存在"; })) << balloon_text(w);
  // After the refusal, the list is refreshed and comes out empty.
  ASSERT_TRUE(wait_for([&] { return row_titles(w->disk_list()).empty(); }));
}

TEST_F(DialogTest, DownloadListsPersistWithoutAnExit) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  for (int i = 1; i <= 3; ++i) {
    download::Task task;
    task.name = "文件"_t + Text::number(i) + ".zip";
    // The second task's password holds a '|' and a CRLF, and it must come back unchanged from the
    // saved list.
    task.password = i == 2 ? Text("p|w\r\nx") : Text();
    w->downloads()->engine().add(task);
  }
  // What a crash would leave: the configuration as it is now, without the exit save.
  ASSERT_TRUE(wait_for([&] { return !config::config_read("超级列表框"_t, "超级列表框_下载列表"_t).empty(); }, 10000));
  const Text saved = config::config_read("超级列表框"_t, "超级列表框_下载列表"_t);
  // Ending the program may save the list again, so the text from before the exit is written back,
  // and the restart reads only what was there without an exit.
  app_.reset();
  config::config_write("超级列表框"_t, "超级列表框_下载列表"_t, saved);
  start();
  w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  // Three rows come back. Row 1 is the second task, whose password returns exactly, and the tab
  // shows the count 3.
  ASSERT_EQ(row_count(w->download_list()), 3);
  EXPECT_EQ(cell(w->download_list(), 1, 1), "文件2.zip");
  EXPECT_EQ(w->downloads()->engine().tasks(download::TaskList::download).at(1).password, "p|w\r\nx");
  EXPECT_EQ(w->findChild<QTabWidget*>("选择夹_网盘")->tabText(1).toStdString(), "下载列表3");
}

}  // namespace
}  // namespace quarrow::testing
