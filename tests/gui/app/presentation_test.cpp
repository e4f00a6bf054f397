// What a person meets in the windows: the keys, the columns of the disk list,
// the progress bars, the names a screen reader announces, Qt's dialogs in
// Chinese, and the notification of a run that ends while the window is away.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "desktop_fixture.h"
#include "task_views.h"
#include "temp_dir.h"
#include "core/disk/disk_ops.h"
#include "core/download/engine.h"
#include "core/text/text_search.h"
#include "gui/download/task_list_model.h"
#include "gui/common/balloon_tip.h"
#include "gui/common/desktop_services.h"
#include "gui/common/file_dialogs.h"
#include "gui/common/translations.h"
#include "gui/download/download_controller.h"
#include "gui/download/progress_delegate.h"

namespace quarrow::testing {
namespace {

class PresentationTest : public DesktopTest {
 protected:
  // Creates a user, saves its cookie as the stored login before start() runs, then returns
  // whatever wait_for_main_window gives; the account name is kept in account_ so tests can put
  // files on the server for that user.
  gui::MainWindow* open_main() {
    std::string cookie = new_user("face", &account_);
    save_login(account_, cookie);
    start();
    return wait_for_main_window();
  }
  // True once the disk browser reports no listing in progress; false if wait_for gives up first,
  // which callers turn into a failed assertion.
  bool idle(gui::MainWindow* w) { return wait_for([&] { return !w->disk_browser()->listing(); }); }
  // A click on the row: it alone is selected, and current.
  static void select_title(QTreeView* list, const std::string& title) {
    list->clearSelection();
    // row_of gives a negative row when the title is not listed; the test then records a failure
    // and leaves nothing selected rather than asking the model for row -1.
    const int row = row_of(list, title);
    if (row < 0) ADD_FAILURE() << "no row " << title;
    else list->setCurrentIndex(list->model()->index(row, 0));
  }
  // Path bar captions from the first button on, e.g. {"根目录", "A"} once folder A is open.
  std::vector<std::string> path(gui::MainWindow* w) {
    std::vector<std::string> captions;
    for (int i = 0; i < w->disk_browser()->path_button_count(); ++i)
      captions.push_back(w->disk_browser()->path_button_caption(i).toStdString());
    return captions;
  }
  // An empty string when Qt has no accessible interface for the widget, so a missing interface
  // reads the same as a missing name.
  static std::string accessible_name(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).toStdString() : std::string();
  }
  // The balloon is found by its object name; an absent or hidden balloon yields an empty string,
  // so wait_for keeps polling until the expected text is actually on screen.
  static std::string balloon_text(gui::MainWindow* w) {
    auto* balloon = w->findChild<gui::BalloonTip*>("气球提示框1");
    return balloon && balloon->isVisible() ? balloon->text().toStdString() : std::string();
  }

  std::string account_;
};

TEST_F(PresentationTest, EnterLogsInFromEitherField) {
  std::string account;
  new_user("enter", &account);
  start();
  ASSERT_TRUE(wait_for([&] { return login_window() != nullptr; }));
  gui::LoginWindow* login = login_window();
  auto* account_box = login->findChild<QLineEdit*>("编辑框_账号");
  auto* password_box = login->findChild<QLineEdit*>("编辑框_密码");
  account_box->setText(QString::fromStdString(account));
  // A wrong password makes the first submission fail on purpose, which produces the message box
  // titled 登录 that the answerer waits for.
  password_box->setText("wrong-password");
  {
    // From the account field: the log-in goes out (and is refused).
    MessageAnswerer answerer;
    press(account_box, QKeySequence(Qt::Key_Return));
    ASSERT_TRUE(answerer.wait_for_message());
    EXPECT_EQ(answerer.seen()[0].title, "登录");
  }
  // The second try waits for the log-in button to be enabled again after the refusal.
  ASSERT_TRUE(wait_for([&] { return login->findChild<QPushButton*>("按钮_登录")->isEnabled(); }));
  password_box->setText(QString::fromStdString("secret123"));
  // This press uses Qt::Key_Enter (the keypad key) where the first used Key_Return, so both keys
  // and both fields are covered.
  press(password_box, QKeySequence(Qt::Key_Enter));
  EXPECT_NE(wait_for_main_window(), nullptr);
}

TEST_F(PresentationTest, DiskListShowsSizeAndTimeAndSortsFoldersFirst) {
  std::string cookie = new_user("cols", &account_);
  const auto folder_b = server().create_folder(account_, "B");
  server().create_folder(account_, "a");
  server().create_file(account_, "mid.dat", std::string(1500, 'm'));
  // File sizes 4 ("tiny"), 1500 and 300000 bytes give the size order small.txt, mid.dat, big.bin
  // checked below.
  server().create_file(account_, "big.bin", std::string(300000, 'b'));
  server().create_file(account_, "small.txt", "tiny");
  save_login(account_, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  QTreeView* list = w->disk_list();
  const QAbstractItemModel* model = list->model();
  ASSERT_EQ(model->columnCount(), 4);
  EXPECT_EQ(model->headerData(gui::kDiskSize, Qt::Horizontal).toString().toStdString(), "大小");
  EXPECT_EQ(model->headerData(gui::kDiskNote, Qt::Horizontal).toString().toStdString(), "备注");
  EXPECT_EQ(model->headerData(gui::kDiskTime, Qt::Horizontal).toString().toStdString(), "时间");
  // Folder rows leave 大小 and 时间 blank, file rows fill both; SCOPED_TRACE names the row in a
  // failure.
  for (int i = 0; i < model->rowCount(); ++i) {
    const bool folder = w->disk_browser()->row_is_folder(i);
    SCOPED_TRACE(model->index(i, 0).data().toString().toStdString());
    EXPECT_EQ(model->index(i, gui::kDiskSize).data().toString().isEmpty(), folder);
    EXPECT_EQ(model->index(i, gui::kDiskTime).data().toString().isEmpty(), folder);
  }

  struct Case {
    int column;
    Qt::SortOrder order;
    std::vector<std::string> rows;
  };
  // Folders stay above files in both directions of each column. By name ascending, "a" comes
  // before "B", so case is ignored. By size ascending the files run 4 < 1500 < 300000 bytes;
  // descending reverses the files and also the two folders, which stay first.
  const Case cases[] = {
      {gui::kDiskSize, Qt::AscendingOrder, {"a", "B", "small.txt", "mid.dat", "big.bin"}},
      {gui::kDiskSize, Qt::DescendingOrder, {"B", "a", "big.bin", "mid.dat", "small.txt"}},
      {gui::kDiskName, Qt::AscendingOrder, {"a", "B", "big.bin", "mid.dat", "small.txt"}},
      {gui::kDiskName, Qt::DescendingOrder, {"B", "a", "small.txt", "mid.dat", "big.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + (c.order == Qt::AscendingOrder ? " up" : " down"));
    // Setting the header's sort indicator is what a click on the header does; row_titles reads the
    // view in its displayed order.
    list->header()->setSortIndicator(c.column, c.order);
    EXPECT_EQ(row_titles(list), c.rows);
  }
  // The commands read each row's id and kind wherever the sort put it.
  const std::vector<std::string> titles = row_titles(list);
  // After the last case (name descending), "B" is displayed at row 0; its index is found rather
  // than assumed.
  const int b_row = static_cast<int>(std::find(titles.begin(), titles.end(), "B") - titles.begin());
  // row_id and row_is_folder take display rows and must still answer for "B" after sorting, i.e.
  // with the sort mapped back to the listing.
  EXPECT_EQ(w->disk_browser()->row_id(b_row), Text::number(folder_b.id));
  EXPECT_TRUE(w->disk_browser()->row_is_folder(b_row));
  // A refresh keeps the chosen order.
  w->disk_browser()->refresh();
  ASSERT_TRUE(idle(w));
  // cases[3] is the last order set, name descending, so the refresh must not fall back to a
  // default order.
  EXPECT_EQ(row_titles(list), cases[3].rows);
}

// 备注: folders' descriptions come with the listing; a file's is asked for
// once its row is selected (only when the listing says it has one), then kept.
TEST_F(PresentationTest, DescriptionsInTheNoteColumn) {
  std::string cookie = new_user("notes", &account_);
  server().create_folder(account_, "合同", -1, "二〇二六年的合同");
  const auto described = server().create_file(account_, "报告.pdf", "x");
  server().create_file(account_, "plain.txt", "x");
  Text session = as_text(cookie);
  // The description is set through the disk API with the same session the window will use; the
  // answer must contain the "zt" field the test treats as success.
  const Text answer = disk::set_file_description(Text::number(described.id), "年度报告，终稿"_t, &session);
  ASSERT_TRUE(util::contains(answer, "\"zt\":1")) << as_utf8(answer);
  save_login(account_, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  QTreeView* list = w->disk_list();
  // note reads the 备注 cell of the titled row, and tip reads the name cell's tooltip; both must
  // carry the same description.
  auto note = [&](const std::string& title) {
    return list->model()->index(row_of(list, title), gui::kDiskNote).data().toString().toStdString();
  };
  auto tip = [&](const std::string& title) {
    return list->model()->index(row_of(list, title), gui::kDiskName).data(Qt::ToolTipRole).toString().toStdString();
  };
  EXPECT_EQ(note("合同"), "二〇二六年的合同");
  EXPECT_EQ(tip("合同"), "二〇二六年的合同");
  EXPECT_EQ(note("报告.pdf"), "") << "not asked for yet";
  // The log is cleared so that only requests caused by the selections below are counted.
  server().clear_request_log();
  // Counts logged requests whose body starts with "task=12&", the request the final expectation
  // limits to one.
  auto info_requests = [&] {
    int n = 0;
    for (const auto& r : server().request_log())
      if (r.body.rfind("task=12&", 0) == 0) ++n;
    return n;
  };
  // plain.txt is selected first: the listing gives it no description, so no request may go out for
  // it.
  select_title(list, "plain.txt");
  select_title(list, "报告.pdf");
  ASSERT_TRUE(wait_for([&] { return note("报告.pdf") == "年度报告，终稿"; }));
  EXPECT_EQ(tip("报告.pdf"), "年度报告，终稿");
  // Selecting both rows again must reuse the kept description; drain lets any request that would
  // still go out reach the log before it is counted.
  select_title(list, "plain.txt");
  select_title(list, "报告.pdf");
  drain();
  EXPECT_EQ(info_requests(), 1) << "asked once, for the file that has one";
}

TEST_F(PresentationTest, DiskListKeys) {
  std::string cookie = new_user("keys", &account_);
  const auto a = server().create_folder(account_, "A");
  server().create_folder(account_, "inner", a.id);
  const auto doomed = server().create_file(account_, "doomed.txt", "x");
  save_login(account_, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  QTreeView* list = w->disk_list();

  select_title(list, "A");
  // Return on the selected folder opens it; the wait needs both the new path and the listing
  // finished before the rows are read.
  press(list, QKeySequence(Qt::Key_Return));
  ASSERT_TRUE(wait_for([&] { return path(w) == std::vector<std::string>{"根目录", "A"} && !w->disk_browser()->listing(); }));
  EXPECT_EQ(row_titles(list), std::vector<std::string>{"inner"});

  // A real double click opens the folder once.
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  w->tabs()->setCurrentIndex(0);
  select_title(list, "inner");
  // The first row's centre is mapped from viewport to window coordinates, because mouseDClick is
  // sent to the window handle.
  const QPoint at = list->viewport()->mapTo(w, list->visualRect(list->model()->index(0, 0)).center());
  QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(wait_for([&] { return path(w).size() == 3 && !w->disk_browser()->listing(); }));
  // drain gives a second open, should the double click be handled twice, time to happen before the
  // path must be exactly three captions.
  drain();
  EXPECT_EQ(path(w), (std::vector<std::string>{"根目录", "A", "inner"}));
  press(list, QKeySequence(Qt::Key_Backspace));
  ASSERT_TRUE(wait_for([&] { return path(w).size() == 2 && !w->disk_browser()->listing(); }));

  // With the log cleared, a non-empty log after F5 shows that F5 itself sent the listing request.
  server().clear_request_log();
  press(list, QKeySequence(Qt::Key_F5));
  ASSERT_TRUE(idle(w));
  EXPECT_FALSE(server().request_log().empty()) << "F5 lists the folder again";
  EXPECT_EQ(path(w), (std::vector<std::string>{"根目录", "A"}));

  press(list, QKeySequence(Qt::Key_Backspace));
  ASSERT_TRUE(wait_for([&] { return path(w) == std::vector<std::string>{"根目录"} && !w->disk_browser()->listing(); }));

  // Delete asks the menu's question about the rows selected now.
  select_title(list, "doomed.txt");
  // The answerer replies Yes to the confirmation, so the delete goes ahead.
  MessageAnswerer answerer(QMessageBox::Yes);
  press(list, QKeySequence::Delete);
  ASSERT_TRUE(answerer.wait_for_message());
  // The question quotes the one file that is selected when Delete is pressed.
  EXPECT_EQ(answerer.seen()[0].text, "删除文件“doomed.txt”？");
  ASSERT_TRUE(wait_for([&] { return server().file(doomed.id)->deleted; }));
  ASSERT_TRUE(wait_for([&] { return balloon_text(w) == "已删除"; }));
  ASSERT_TRUE(wait_for([&] { return row_titles(list) == std::vector<std::string>{"A"}; }));

  // The menus show the keys.
  EXPECT_EQ(w->disk_menu().delete_files->shortcut(), QKeySequence(QKeySequence::Delete));
  // The shortcut must be both set on the menu action and shown in the context menu.
  EXPECT_TRUE(w->disk_menu().delete_files->isShortcutVisibleInContextMenu());
}

// A delete that gets no answer it can read says so in words, and nothing is gone.
TEST_F(PresentationTest, AFailureSaysWhatFailed) {
  std::string cookie = new_user("words", &account_);
  const auto kept = server().create_file(account_, "kept.txt", "x");
  save_login(account_, cookie);
  start();
  gui::MainWindow* w = wait_for_main_window();
  ASSERT_NE(w, nullptr);
  // One fault on the disk host's /doupload.php, so the delete's answer is one the program cannot
  // read.
  server().add_fault(test::Fault("html_answer", "", "disk", "/doupload.php", 1));
  select_title(w->disk_list(), "kept.txt");
  MessageAnswerer answerer(QMessageBox::Yes);
  press(w->disk_list(), QKeySequence::Delete);
  ASSERT_TRUE(answerer.wait_for_message());
  // The balloon states the failure in words; on failure the stream prints the text actually shown.
  ASSERT_TRUE(wait_for([&] { return balloon_text(w) == "无法识别服务器的回答。"; })) << balloon_text(w);
  EXPECT_FALSE(server().file(kept.id)->deleted);
}

TEST_F(PresentationTest, DownloadListKeysAndProgressColumn) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  // A paused task whose link points at port 9 on localhost; a size of -1 is the unknown-size case,
  // whose progress cell shows text.
  auto paused = [](const char* name, int64_t size, int64_t done) {
    download::Task t;
    t.name = Text::from_bytes(name);
    t.link = "http://127.0.0.1:9/" + Text::from_bytes(name);
    t.folder = "/tmp/";
    t.size = size;
    t.done = done;
    t.state = download::TaskState::paused;
    return t;
  };
  // Tasks are restored straight into the engine's lists, without any transfer.
  w->downloads()->engine().restore({paused("one.bin", 10000, 4567), paused("two.bin", -1, 0)}, {});
  QTreeView* list = w->download_list();
  ASSERT_EQ(row_count(list), 2);

  // The progress column: a bar for a known size, text for anything else.
  const int column = gui::TaskListModel::kProgress;
  const QModelIndex progress = list->model()->index(0, column);
  // 4567 of 10000 bytes gives 45.67 in kProgressRole, which the delegate draws as a bar, and
  // "45.67%" as display text.
  EXPECT_DOUBLE_EQ(progress.data(gui::kProgressRole).toDouble(), 45.67);
  EXPECT_EQ(progress.data().toString().toStdString(), "45.67%");
  // The task of unknown size has no value in kProgressRole, and its cell shows the state text 已暂停
  // instead.
  EXPECT_FALSE(list->model()->index(1, column).data(gui::kProgressRole).isValid());
  EXPECT_EQ(cell(list, 1, column), "已暂停");
  EXPECT_EQ(cell(list, 0, gui::TaskListModel::kState), "已暂停");
  EXPECT_NE(qobject_cast<gui::ProgressDelegate*>(list->itemDelegateForColumn(column)), nullptr);
  struct Cell {
    const char* text;
    double percent;
  };
  // progress_percent reads a cell's text: a percentage from 0 to 100 gives that number, while
  // other text, a size, or 150% beyond 100, gives -1.
  for (const Cell& c : {Cell{"0.1%", 0.1}, Cell{"100%", 100}, Cell{"等待下载", -1}, Cell{"3.25 MB", -1}, Cell{"150%", -1}})
    EXPECT_DOUBLE_EQ(gui::progress_percent(QString::fromUtf8(c.text)), c.percent) << c.text;
  // The download tab and the window are shown so that grab() really paints the delegate.
  w->tabs()->setCurrentIndex(1);
  w->show();
  EXPECT_FALSE(list->grab().isNull());  // the bar paints

  // Delete is "删除任务" on the selected row.
  select_row(list, 0);
  press(list, QKeySequence::Delete);
  ASSERT_TRUE(wait_for([&] { return row_count(list) == 1; }));
  EXPECT_EQ(cell(list, 0, gui::TaskListModel::kName), "two.bin");

  // Ctrl+V is "新建任务" with the clipboard's text.
  QGuiApplication::clipboard()->setText(QString::fromStdString(share_url() + "/iabc123"));
  press(list, QKeySequence::Paste);
  QWidget* new_task = nullptr;
  ASSERT_TRUE(wait_for([&] { return (new_task = find_widget<QWidget>("NewTaskWindow")) && new_task->isVisible(); }));
  EXPECT_EQ(new_task->findChild<QPlainTextEdit*>("编辑框_任务地址")->toPlainText().toStdString(), share_url() + "/iabc123");
  new_task->close();
  EXPECT_EQ(w->downloading_menu().delete_task->shortcut(), QKeySequence(QKeySequence::Delete));
  EXPECT_EQ(w->downloading_menu().new_task->shortcut(), QKeySequence(QKeySequence::Paste));
}

// With 剪贴板监视 on, a share link copied elsewhere is offered from the tray;
// taking the offer opens NewTaskWindow with that text. The program's own
// copies are not offered; the setting is kept.
TEST_F(PresentationTest, ClipboardWatchOffersCopiedLinks) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  std::vector<std::string> shown;
  // The notification hook is replaced with one that records titles, so offers can be counted
  // without a tray.
  w->show_notification = [&](const QString& title, const QString&) { shown.push_back(title.toStdString()); };
  const QString link = QString::fromStdString("链接：" + share_url() + "/iwatch1 提取码：abcd");
  QGuiApplication::clipboard()->setText(link);
  // drain lets the clipboard change be handled; with the setting off nothing may be offered.
  drain();
  EXPECT_TRUE(shown.empty()) << "off by default";

  QCheckBox* box = w->settings_page()->clipboard_watch_box;
  ASSERT_FALSE(box->isChecked());
  box->click();
  // The click writes the setting at once, as 真, under 下载设置.
  EXPECT_EQ(config::config_read("下载设置"_t, "选择框_剪贴板监视"_t), "真"_t);
  // It keeps its own value only: the other settings are saved as they always were.
  w->settings_page()->connections_box->setValue(3);
  EXPECT_EQ(config::config_read("下载设置"_t, "编辑框_分段下载"_t), "3");
  EXPECT_EQ(w->settings().connections, 3);
  EXPECT_EQ(config::config_read("下载设置"_t, "选择框_启动断点续载"_t, "absent"), "absent");
  EXPECT_EQ(config::config_read("配置"_t, "窗口位置"_t, "absent"), "absent");
  w->settings_page()->connections_box->setValue(1);
  w->hide();  // the user is in another program
  // set_clipboard_text is the program's own copy; even with the window hidden it must not be
  // offered.
  gui::set_clipboard_text(QString::fromStdString(share_url() + "/iown"));
  drain();
  EXPECT_TRUE(shown.empty()) << "the program's own copy";
  // The same external text, copied while the window is hidden, must bring an offer titled 发现分享链接.
  QGuiApplication::clipboard()->setText(link);
  ASSERT_TRUE(wait_for([&] { return !shown.empty(); }));
  EXPECT_EQ(shown.back(), "发现分享链接");

  // A copy made while one of the program's windows has the focus is the user's, inside it.
  shown.clear();
  w->show();
  w->activateWindow();
  // The inside-the-program case is checked only when the window really becomes active; on a
  // platform that activates no window the block is skipped.
  if (QTest::qWaitForWindowActive(w)) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(share_url() + "/iinside"));
    drain();
    EXPECT_TRUE(shown.empty()) << "copied inside the program";
  }
  w->hide();
  // A text different from the earlier offer, with the window hidden again, brings a new offer.
  QGuiApplication::clipboard()->setText(link + " ");
  ASSERT_TRUE(wait_for([&] { return !shown.empty(); }));

  // Taking the offer must put exactly the offered text, trailing space included, in the new task's
  // address box.
  w->accept_offer();
  QWidget* new_task = nullptr;
  ASSERT_TRUE(wait_for([&] { return (new_task = find_widget<QWidget>("NewTaskWindow")) && new_task->isVisible(); }));
  EXPECT_EQ(new_task->findChild<QPlainTextEdit*>("编辑框_任务地址")->toPlainText(), link + " ");
  new_task->close();
  drain();
}

// Every control a screen reader can land on says what it is.
TEST_F(PresentationTest, ControlsHaveAccessibleNames) {
  {
    // A LoginWindow built directly, without start(); it is destroyed at the end of the block.
    gui::LoginWindow login;
    EXPECT_EQ(accessible_name(login.findChild<QLineEdit*>("编辑框_账号")), "账号");
    EXPECT_EQ(accessible_name(login.findChild<QLineEdit*>("编辑框_密码")), "密码");
  }
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(accessible_name(w->disk_list()), "网盘目录");
  EXPECT_EQ(accessible_name(w->download_list()), "下载列表");
  EXPECT_EQ(accessible_name(w->completed_list()), "下载完成");
  EXPECT_EQ(accessible_name(w->findChild<QSpinBox*>("编辑框_分段下载")), "分段下载");
  // Every descendant widget is walked; buttons, line edits, item views and spin boxes with an
  // object name of the program's own must have a non-empty accessible name, and a failure prints
  // that object name.
  for (QWidget* control : w->findChildren<QWidget*>()) {
    const bool named_kind = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                            qobject_cast<QAbstractItemView*>(control) || qobject_cast<QAbstractSpinBox*>(control);
    // Qt's own parts of a control have no name, or one of Qt's.
    if (!named_kind || control->objectName().isEmpty() || control->objectName().startsWith("qt_")) continue;
    EXPECT_FALSE(accessible_name(control).empty()) << control->objectName().toStdString();
  }
}

TEST_F(PresentationTest, QtDialogsSpeakChinese) {
  // An English system locale is mapped to zh_CN, while Traditional Chinese in Taiwan keeps zh_TW.
  EXPECT_EQ(gui::translation_locale(QLocale(QLocale::English, QLocale::UnitedStates)).name().toStdString(), "zh_CN");
  EXPECT_EQ(gui::translation_locale(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan))
                .name()
                .toStdString(),
            "zh_TW");
  ASSERT_TRUE(gui::install_qt_translations(QLocale(QLocale::English, QLocale::UnitedStates)));
  QFileDialog dialog;
  // With the non-native dialog, the labels come from Qt's own widgets and therefore from the
  // translations just installed.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  EXPECT_EQ(dialog.labelText(QFileDialog::LookIn).toStdString(), "查找范围：");
  // Strings of Qt's platform theme, used by its standard buttons, must be translated too.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "取消");
}

// The file dialog writes sizes as the rest of the program does, not as Qt does ("25.61 KiB").
TEST_F(PresentationTest, FileDialogWritesSizesAsTheProgramDoes) {
  TempDir folder;
  std::filesystem::create_directory(folder.path() / "子文件夹");
  // 26224 bytes is 25.61 KiB in Qt's form; the program writes 26224 / 1024 = 25.609… with one
  // decimal, as "25.6 KB".
  std::ofstream(folder.path() / "图.png") << std::string(26224, 'x');
  // The dialog has no parent, so the unique_ptr owns and deletes it.
  std::unique_ptr<QFileDialog> dialog(
      gui::make_file_dialog(nullptr, "添加文件", QString::fromStdString(folder.path().string())));
  dialog->setViewMode(QFileDialog::Detail);
  // "treeView" is the object name of the detail view inside Qt's non-native file dialog.
  auto* details = dialog->findChild<QTreeView*>("treeView");
  ASSERT_NE(details, nullptr);
  std::map<std::string, std::string> sizes;
  // The dialog's model fills in the background, so the rows are read again until both entries are
  // there; column 1 is the size column.
  ASSERT_TRUE(wait_for([&] {
    const QAbstractItemModel* model = details->model();
    const QModelIndex root = details->rootIndex();
    sizes.clear();
    for (int row = 0; row < model->rowCount(root); ++row)
      sizes[model->index(row, 0, root).data().toString().toStdString()] =
          model->index(row, 1, root).data().toString().toStdString();
    return sizes.size() == 2;
  }));
  EXPECT_EQ(sizes["图.png"], "25.6 KB");
  EXPECT_EQ(sizes["子文件夹"], "");
}

// A run that ends while the window is in the tray says so; one the user watches does not.
TEST_F(PresentationTest, NotificationWhenARunEndsAway) {
  gui::MainWindow* w = open_main();
  ASSERT_NE(w, nullptr);
  std::vector<std::string> shown;
  w->show_notification = [&](const QString& title, const QString& text) {
    shown.push_back(title.toStdString() + ": " + text.toStdString());
  };
  TempDir saves;
  const auto file = server().create_file(account_, "away.txt", "hello");
  // One run adds a task for away.txt and returns how many notifications it added; on a timeout it
  // returns 99, which neither expectation accepts.
  auto run = [&] {
    const size_t before = shown.size();
    // The spy is made before the task is added, so a run that finishes quickly is still counted.
    QSignalSpy finished(w->downloads(), &gui::DownloadController::run_finished);
    download::Task t;
    t.name = "away.txt";
    t.size_text = "等待计算"_t;
    t.link = as_text(share_url() + "/" + file.key);
    t.folder = saves.text();
    w->downloads()->engine().add(t);
    if (!wait_for([&] { return finished.count() == 1; })) return size_t{99};
    // drain lets a notification posted after run_finished arrive before counting.
    drain();
    return shown.size() - before;
  };
  w->show();
  EXPECT_EQ(run(), 0u) << "the window is in view";
  w->hide();
  EXPECT_EQ(run(), 1u);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "下载完成: 1 个文件已下载完成。");
}

}  // namespace
}  // namespace quarrow::testing
